#pragma once
// The "Timeline" scene between maps: the previous and the new era's year, a camera sweep with a
// warp sound, the era's place typed letter by letter, then the era scene of the current map.
// Also the era table and the map-to-scene lookups the rest of the game uses.
#include "platform/object.h"

#include <array>
#include <string>
#include <string_view>

class AudioSource;
class Camera;
class Fields;
class Label;
class Routine;
class Volume;

class AnimateTimeline final : public Component {
public:
    static constexpr int kEraCount = 9;
    // The era of map m is m modulo 9; the eras repeat after the ninth.
    static constexpr std::array<std::string_view, kEraCount> sceneNames{
        "Knight", "Cowboy", "Samurai", "Farm", "Arctic", "Soldier", "DinoPark", "Apocalypse", "Alien"};
    // The year caption of era e sits at e + 1; entry 0 is the "previous" caption of the first era.
    static constexpr std::array<std::string_view, kEraCount + 1> timelineTxts{
        "", "1412 AD", "1588 AD", "1644 ad", "1869 ad", "1911 AD", "1941 AD", "2041 AD", "2082 ad", "3333 AD"};
    static constexpr std::array<std::string_view, kEraCount> locations{
        "essex england", "coahuila mexico", "kanagawa japan", "nebraska usa", "the south pole antarctica",
        "berlin germany", "isla del coco costa rica", "new york usa", "ae-92 the moon"};

    // `map` modulo the number of eras, never negative (-1 is the last era).
    static int GetMapIndex(int map);
    // The era of the stored current map.
    static int GetMapIndex();
    static std::string GetSceneNameForMap(int map);
    // The era scene of the current map.
    static std::string GetCurrentScene();
    // The current era's year caption.
    static std::string GetTimeTxt();
    // Loads the current map's era scene, replacing everything, without the wipe.
    static void LoadLevel();

    // Editor data.
    Ref<Volume> volume;          // full-screen warp effect, weight animated
    Ref<Camera> cam;             // the scene's orthographic camera
    Ref<Label> text1;            // the previous era's year
    Ref<Label> text2;            // the new era's year
    Ref<GameObject> locationTxt; // the place label, with its letter-by-letter reveal
    Ref<AudioSource> warpSfx;
    Ref<AudioSource> typeSfx;
    float masterVolume = 1.f;

    // The zoom at progress t: 1 is zoomed into a point, 0 the normal view.
    static constexpr float kNormalSize = 5.f;
    static constexpr float kZoomRange = 4.95f;
    static constexpr float kReferenceAspect = 1280.f / 592.f;  // the screen the show is laid out for
    static constexpr float kSweepToX = 50.f;
    void ApplyZoom(float t) const;

    void Inspect(Fields& f) override;

protected:
    void OnStart() override;

private:
    Routine TimelineRoutine();
    Routine PlaceRoutine();
    void Zoom(float from, float to, bool thenPlace);
};
