/*
 * Serves as a device that draws nothing: the drawing, copying, page and sync overrides append one
 * text each to ops, in call order, so a test can compare the exact sequence. The getters return
 * the public fields, which a test sets directly. selectDrawPage and showPage also write drawPage
 * and shownPage, so a later getter reports the latest choice.
 */
#pragma once
// A drawing target that records every operation as text ("draw 0,0,10,10 q255",
// "copy 0,0,10,10 from 0,10 page -1", ...) and keeps the page choices.

#include "core/manager/legacy/DeviceDraw.h"

#include <sstream>
#include <string>
#include <vector>

namespace vx::nazo::test {

class RecordingDraw : public DeviceDraw {
public:
    static std::string text(const sys::geometry::RectL& r) {
        std::ostringstream out;
        out << r.x << "," << r.y << "," << r.width << "," << r.height;
        return out.str();
    }
    void fillRect(const sys::geometry::RectL& rect, std::uint32_t colour) override {
        // The page in the text is the one selected at that moment: after selectDrawPage(1),
        // filling 0,0,10,10 with colour 5 gives "fill 0,0,10,10 c5 p1".
        ops.push_back("fill " + text(rect) + " c" + std::to_string(colour) + " p" +
                      std::to_string(drawPage));
    }
    void drawSurface(const sys::geometry::RectL& rect, const sys::Surface&,
                     std::uint32_t quality) override {
        // Thrown before anything is recorded, so a failed draw leaves no text in ops. The thrown
        // value is a string literal, which a handler for std::exception does not catch.
        if (failDraws)
            throw "the device failed";
        ops.push_back("draw " + text(rect) + " q" + std::to_string(quality));
    }
    void selectDrawPage(std::int32_t page) override {
        drawPage = page;
        ops.push_back("select " + std::to_string(page));
    }
    void showPage(std::int32_t page, std::uint32_t flags) override {
        shownPage = page;
        ops.push_back("show " + std::to_string(page) + " f" + std::to_string(flags));
    }
    sys::geometry::RectL getScreenSize() override { return screen; }
    std::int32_t getPageCount() override { return pages; }
    std::int32_t getDrawPage() override { return drawPage; }
    std::int32_t getShownPage() override { return shownPage; }
    void syncDrawing(bool sync, bool endOfFrame) override {
        // The two flags print as adjacent digits: sync true with endOfFrame false gives "sync 10".
        ops.push_back("sync " + std::to_string(sync) + std::to_string(endOfFrame));
    }
    bool getDrawFlag() const override { return drawFlag; }
    void copyRect(const sys::geometry::RectL& rect, DrawPoint source,
                  std::int32_t sourcePage) override {
        ops.push_back("copy " + text(rect) + " from " + std::to_string(source.x) + "," +
                      std::to_string(source.y) + " page " + std::to_string(sourcePage));
    }

    // The operations that start with the prefix.
    std::vector<std::string> only(const std::string& prefix) const {
        std::vector<std::string> picked;
        // Searching backwards from position 0 can match only at the start of the text; an empty
        // prefix picks every operation.
        for (const std::string& op : ops)
            if (op.rfind(prefix, 0) == 0)
                picked.push_back(op);
        return picked;
    }

    std::vector<std::string> ops;
    sys::geometry::RectL screen{0, 0, 0, 0};
    std::int32_t pages = 2;
    std::int32_t drawPage = 0;
    std::int32_t shownPage = 0;
    bool drawFlag = false;
    bool failDraws = false;
};

} // namespace vx::nazo::test
