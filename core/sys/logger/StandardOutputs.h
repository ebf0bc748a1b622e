#pragma once
// The outputs that the log system shares between its modules: standard error and output, the
// platform's debugger channel, the platform log and the line sink. Each is built on first use
// and lives as long as the log system (in a process, the one log system).

#include "core/sys/logger/LineCipher.h"
#include "core/sys/logger/LineSink.h"
#include "core/sys/logger/Output.h"

#include <memory>
#include <ostream>
#include <string>

namespace vx::sys::Logger {

class StandardOutputs {
public:
    StandardOutputs();
    ~StandardOutputs();
    StandardOutputs(const StandardOutputs&) = delete;
    StandardOutputs& operator=(const StandardOutputs&) = delete;

    // The first call of each builds the output with its arguments; later calls share it.
    Output& standardError(const std::shared_ptr<LineCipher>& lineCipher);
    Output& standardOutput(const std::shared_ptr<LineCipher>& lineCipher);
    Output& debugger(int lineType, const std::shared_ptr<LineCipher>& lineCipher);
    Output& platformLog(const std::string& applicationName,
                        const std::shared_ptr<LineCipher>& lineCipher);
    Output& sink(LineSink& lineSink, const std::shared_ptr<LineCipher>& lineCipher);

private:
    std::unique_ptr<std::ostream> debugStream_;
    std::unique_ptr<std::ostream> sinkStream_;
    std::unique_ptr<Output> standardError_;
    std::unique_ptr<Output> standardOutput_;
    std::unique_ptr<Output> debugger_;
    std::unique_ptr<Output> platformLog_;
    std::unique_ptr<Output> sink_;
};

} // namespace vx::sys::Logger
