#pragma once
// Letter-by-letter reveal of a label: characters appear one at a time (rich-text tags are not
// characters), each raising onCharacterRevealed, so a caller can play a typing sound per letter.
// The first character shows at Play; the next ones follow `delayPerCharacter` seconds apart, or
// at `charactersPerSecond` when no delay is set. Disabling the component stops the reveal where
// it is.
//
//   _onType = reveal->onCharacterRevealed.Subscribe([this](int, char32_t) { typeSfx->Play(); });
//   reveal->Play();
#include "platform/event.h"
#include "platform/object.h"

class Fields;
class Label;

class TextReveal : public Component {
public:
    float charactersPerSecond = 20.f;
    float delayPerCharacter = 0.f;  // seconds; > 0 wins over charactersPerSecond
    bool playOnEnable = false;
    bool unscaledTime = false;      // keep revealing while the game is paused
    Ref<Label> label;               // the label on the same object when unset

    Event<int, char32_t> onCharacterRevealed;  // index from 0, the character
    Event<> onRevealComplete;

    // Hides the text and starts revealing it from the first character.
    void Play();
    // Shows the whole text at once; completes a running reveal (no per-character events for the
    // characters skipped).
    void Skip();
    bool IsRevealing() const { return _revealing; }
    int revealedCount() const { return _revealed; }
    Label* target() const;

    // Fields: charactersPerSecond, delayPerCharacter, playOnEnable, unscaledTime, label.
    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override { _revealing = false; }
    void OnFrame() override;

private:
    void RevealUpTo(int count);
    float Interval() const;
    bool _revealing = false;
    int _revealed = 0;
    float _elapsed = 0.f;
};
