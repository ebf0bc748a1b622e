#pragma once
// Which source adapter, and so which tile-group encoder, codes the head's next frame. Used by
// the head's rendering thread only.

#include "core/encoder/render/SourceAdapters.h"

#include <functional>
#include <memory>

namespace vx::nazo::vx3::encoder {

class EncoderSelector {
public:
    virtual ~EncoderSelector() = default;
    virtual SourceAdapter& current() = 0;
    virtual void setMode(int mode) = 0;
    virtual void configure(const sys::geometry::RectL& contentRect, PixelSize frameSize,
                           const FillParameters& fill) = 0;
    virtual void selectChannel(int channel) = 0;
};

class SingleAdapterSelector final : public EncoderSelector {
public:
    explicit SingleAdapterSelector(std::unique_ptr<SourceAdapter> adapter);
    SourceAdapter& current() override { return *adapter_; }
    void setMode(int mode) override;
    void configure(const sys::geometry::RectL& contentRect, PixelSize frameSize,
                   const FillParameters& fill) override;
    void selectChannel(int channel) override;

private:
    std::unique_ptr<SourceAdapter> adapter_;
};

// The single-source test: the layout is one source that covers it whole and that the
// single-source coder reads directly (32-bit pixels, unscaled, unturned, 16-byte aligned rows).
bool isSingleAlignedSource(const SourceTable& table);

// The single-source adapter while the frame is one aligned 32-bit source on the full grid with
// one fill value and the processor has vector units; the multi-source adapter otherwise. A change
// of choice runs the change hook, which has the whole frame coded again.
class SwitchingSelector final : public EncoderSelector {
public:
    // The table is not owned and outlives the selector.
    SwitchingSelector(const SourceTable& table, std::unique_ptr<SourceAdapter> single,
                      std::unique_ptr<SourceAdapter> multi, std::function<void()> changeHook);
    SourceAdapter& current() override;
    void setMode(int mode) override;
    void configure(const sys::geometry::RectL& contentRect, PixelSize frameSize,
                   const FillParameters& fill) override;
    void selectChannel(int channel) override;

private:
    const SourceTable& table_;
    std::unique_ptr<SourceAdapter> single_;
    std::unique_ptr<SourceAdapter> multi_;
    bool modeIsZero_ = true;
    bool uniformFill_ = true;
    SourceAdapter* current_ = nullptr;
    std::function<void()> changeHook_;
};

// Codes every frame with the first adapter; the inner selector's adapters are only kept
// configured.
class PreferFirstSelector final : public EncoderSelector {
public:
    PreferFirstSelector(std::unique_ptr<SourceAdapter> first,
                        std::unique_ptr<SwitchingSelector> inner);
    SourceAdapter& current() override { return *first_; }
    void setMode(int mode) override;
    void configure(const sys::geometry::RectL& contentRect, PixelSize frameSize,
                   const FillParameters& fill) override;
    void selectChannel(int channel) override;

private:
    std::unique_ptr<SourceAdapter> first_;
    std::unique_ptr<SwitchingSelector> inner_;
};

} // namespace vx::nazo::vx3::encoder
