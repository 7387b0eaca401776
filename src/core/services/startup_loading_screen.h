#pragma once
// The first scene's loading screen: shown from the start, hidden once another scene has loaded.
// While visible its label jumps one character at a time, in unscaled time.
#include "platform/base/maths.h"
#include "platform/event.h"
#include "platform/object.h"

#include <string>
#include <vector>

class CanvasGroup;
class Image;
class Label;
class Scene;
enum class LoadSceneMode;

class StartupLoadingScreen final : public Component {
public:
    Ref<CanvasGroup> canvasGroup;  // its own group when unset
    Ref<Image> backgroundImage;
    Ref<Label> loadingTextLabel;
    float textJumpHeight = 16.f;
    float textJumpSpeed = 7.f;  // characters per second
    std::string initialSceneName;

    // How far character `index` of `count` rises at unscaled time `time`: one character at a
    // time, in a half sine arc, moving along the text at `speed` characters per second.
    static float CharacterJump(int index, int count, float time, float speed, float height);

    void Show();
    void Hide();
    bool visible() const;
    CanvasGroup* group() const;

    // Fields: canvasGroup, backgroundImage, loadingTextLabel, textJumpHeight, textJumpSpeed.
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnStart() override;
    void OnFrame() override;

private:
    void CacheRest();
    std::vector<Vec2> _rest;
    size_t _cachedVertices = 0;
    Subscription _loaded;
};
