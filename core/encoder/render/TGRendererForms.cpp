/*
 * Builds a renderer around one, two or three sinks; the forms differ only in the selector their
 * builder returns. A std::function needs a copyable callable, so each unique sink is wrapped by
 * hold and the lambdas capture the shared holder. The TGRenderer constructor then calls the
 * builder with its own source table, and the sinks move into adapters built over that table.
 */
#include "core/encoder/render/TGRendererForms.h"

#include "core/encoder/blocks/TileSplitter.h"
#include "core/encoder/groups/TileGroupSink.h"

#include <memory>
#include <utility>

namespace vx::nazo::vx3::encoder {

namespace tg_renderer_forms {
// The builders run once, inside the renderer's constructor; the mappers move out of the shared
// holders there.
using Sink = std::shared_ptr<std::unique_ptr<TileGroupSink>>;

// Until the builder runs, the holder owns the sink: if the constructor throws first, as it does
// for a null profile, the sink is destroyed with the holder's last copy.
Sink hold(std::unique_ptr<TileGroupSink> sink) {
    return std::make_shared<std::unique_ptr<TileGroupSink>>(std::move(sink));
}

// Empties both holders, so a second call with them would wrap null sinks. SwitchingSelector takes
// the single-source adapter first, the reverse of this function's own parameter order.
std::unique_ptr<SwitchingSelector> switching(const SourceTable& table, const Sink& multi,
                                             const Sink& single, std::function<void()> hook) {
    return std::make_unique<SwitchingSelector>(
        table, std::make_unique<SingleSourceAdapter>(table, std::move(*single)),
        std::make_unique<MultiSourceAdapter>(table, std::move(*multi)), std::move(hook));
}
} // namespace tg_renderer_forms

std::unique_ptr<TGRenderer> createTGRenderer(std::shared_ptr<Profile> profile,
                                             std::unique_ptr<TileGroupSink> encoder,
                                             std::unique_ptr<TileSplitter> healing,
                                             std::int32_t healFrames,
                                             std::unique_ptr<EmptyRenderPolicy> policy) {
    const auto only = tg_renderer_forms::hold(std::move(encoder));
    return std::make_unique<TGRenderer>(
        std::move(profile),
        [only](const SourceTable& table, std::function<void()>) {
            // The hook is ignored, as one adapter leaves no change of adapter to report.
            return std::make_unique<SingleAdapterSelector>(
                std::make_unique<MultiSourceAdapter>(table, std::move(*only)));
        },
        std::move(healing), healFrames, std::move(policy));
}

std::unique_ptr<TGRenderer>
createTGRenderer(std::shared_ptr<Profile> profile, std::unique_ptr<TileGroupSink> multiSource,
                 std::unique_ptr<TileGroupSink> singleSource, std::unique_ptr<TileSplitter> healing,
                 std::int32_t healFrames, std::unique_ptr<EmptyRenderPolicy> policy) {
    const auto multi = tg_renderer_forms::hold(std::move(multiSource));
    const auto single = tg_renderer_forms::hold(std::move(singleSource));
    return std::make_unique<TGRenderer>(
        std::move(profile),
        [multi, single](const SourceTable& table, std::function<void()> hook) {
            return tg_renderer_forms::switching(table, multi, single, std::move(hook));
        },
        std::move(healing), healFrames, std::move(policy));
}

std::unique_ptr<TGRenderer>
createTGRenderer(std::shared_ptr<Profile> profile, std::unique_ptr<TileGroupSink> multiSource,
                 std::unique_ptr<TileGroupSink> singleSource,
                 std::unique_ptr<TileGroupSink> preferred, std::unique_ptr<TileSplitter> healing,
                 std::int32_t healFrames, std::unique_ptr<EmptyRenderPolicy> policy) {
    const auto multi = tg_renderer_forms::hold(std::move(multiSource));
    const auto single = tg_renderer_forms::hold(std::move(singleSource));
    const auto first = tg_renderer_forms::hold(std::move(preferred));
    return std::make_unique<TGRenderer>(
        std::move(profile),
        [multi, single, first](const SourceTable& table, std::function<void()> hook) {
            // The two arguments may be evaluated in either order, since they empty different
            // holders. The hook goes to the inner switching selector alone; the preferred adapter
            // is set up without one.
            return std::make_unique<PreferFirstSelector>(
                std::make_unique<MultiSourceAdapter>(table, std::move(*first)),
                tg_renderer_forms::switching(table, multi, single, std::move(hook)));
        },
        std::move(healing), healFrames, std::move(policy));
}

} // namespace vx::nazo::vx3::encoder
