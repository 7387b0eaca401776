/*
 * Shows a label's text one character at a time by raising its visible-character limit. Play resets
 * the count and clock and shows the first character; OnFrame then turns the time since Play into a
 * target count, and RevealUpTo steps towards it, raising an event per character. _revealing gates
 * all of this, and it is cleared on completion, by Skip or on disabling.
 */
#include "platform/ui/text_reveal.h"

#include "platform/fields.h"
#include "platform/time.h"
#include "platform/ui/ui.h"

#include <cmath>

Label* TextReveal::target() const {
    if (Label* l = label.Get()) return l;
    return GetComponent<Label>();
}

float TextReveal::Interval() const {
    if (delayPerCharacter > 0.f && std::isfinite(delayPerCharacter)) return delayPerCharacter;
    if (charactersPerSecond > 0.f && std::isfinite(charactersPerSecond)) return 1.f / charactersPerSecond;
    return 0.f;  // everything at once
}

void TextReveal::Play() {
    Label* l = target();
    if (!l) {
        Log::Warning("TextReveal: {} has no label to reveal.", gameObject().name);
        return;
    }
    _revealed = 0;
    _elapsed = 0.f;
    _revealing = true;
    l->SetMaxVisibleCharacters(0);
    // An empty text completes right here, as there is nothing to wait for.
    RevealUpTo(1);
}

void TextReveal::Skip() {
    Label* l = target();
    if (l) {
        _revealed = l->characterCount();
        l->SetMaxVisibleCharacters(-1);
    }
    if (_revealing) {
        // Cleared before the event, so a listener that calls Play starts a new reveal that stays
        // running.
        _revealing = false;
        onRevealComplete.InvokeEach();
    }
}

void TextReveal::RevealUpTo(int count) {
    Label* l = target();
    if (!l) {
        _revealing = false;
        return;
    }
    const int total = l->characterCount();
    const std::u32string& text = l->parsedText();
    count = std::min(count, total);
    // The flag is tested again on each turn because a listener may call Skip, which ends the loop.
    while (_revealing && _revealed < count) {
        const int index = _revealed++;
        l->SetMaxVisibleCharacters(_revealed);
        onCharacterRevealed.InvokeEach(index, text[static_cast<size_t>(index)]);
        if (!isActiveAndEnabled()) break;  // a listener switched the reveal off
    }
    if (_revealing && _revealed >= total) {
        _revealing = false;
        l->SetMaxVisibleCharacters(-1);
        onRevealComplete.InvokeEach();
    }
}

void TextReveal::OnEnable() {
    if (playOnEnable) Play();
}

void TextReveal::OnFrame() {
    if (!_revealing) return;
    _elapsed += unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    const float interval = Interval();
    if (interval <= 0.f) {
        RevealUpTo(1 << 30);
        return;
    }
    // Character i shows at i * interval; the small slack keeps 0.3 / 0.1 from landing on 2.999.
    const double due = std::floor(static_cast<double>(_elapsed) / static_cast<double>(interval) + 1e-4);
    // The extra one is character 0, due at time 0: 0.3 s at an interval of 0.1 gives 3 + 1 = 4
    // characters. The cap keeps the cast within int.
    RevealUpTo(static_cast<int>(std::min(due, 1e9)) + 1);
}

void TextReveal::Inspect(Fields& f) {
    f("charactersPerSecond", charactersPerSecond);
    f("delayPerCharacter", delayPerCharacter);
    f("playOnEnable", playOnEnable);
    f("unscaledTime", unscaledTime);
    f("label", label);
}
