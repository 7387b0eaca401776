// The headless renderer: remembers each frame's sorted draw list, lights and UI pass, and rasterises the
// last frame through the software path only when a screenshot is asked for.
#include "platform/log.h"
#include "platform/render_backend.h"
#include "platform/sdl/sdl_render.h"

namespace {

class HeadlessRenderer final : public RenderBackend {
public:
    HeadlessRenderer(int width, int height) { SetScreenSize(width, height); }

    void SetScreenSize(int width, int height) override {
        _width = std::max(1, width);
        _height = std::max(1, height);
    }
    void ScreenSize(int& width, int& height) const override {
        width = _width;
        height = _height;
    }

    void DrawFrame(const CameraView& camera, std::vector<SpriteDraw>& draws) override {
        SortDraws(draws, _sortScratch);
        _camera = camera;
        // With room to spare, so a few more sprites in view than ever before cost no allocation.
        if (_last.capacity() < draws.size()) _last.reserve(2 * draws.size());
        _last.assign(draws.begin(), draws.end());
        UiPass::Collect(_lastUi);
    }

    bool SaveScreenshot(const std::filesystem::path& file) override {
        return SaveFrameAsPng(_canvas, _width, _height, _camera, _last, _lastUi, file, _lighting);
    }

    const std::vector<SpriteDraw>& LastFrame() const override { return _last; }
    const std::vector<UiDraw>& LastUiFrame() const override { return _lastUi; }

private:
    int _width = 1, _height = 1;
    CameraView _camera;
    std::vector<SpriteDraw> _last;
    std::vector<UiDraw> _lastUi;
    std::unique_ptr<SdlCanvas> _canvas;
    std::vector<SpriteDraw> _sortScratch;  // the sort's merge buffer, kept between frames
};

}  // namespace

std::unique_ptr<RenderBackend> MakeHeadlessRenderer(int width, int height) {
    return std::make_unique<HeadlessRenderer>(width, height);
}
