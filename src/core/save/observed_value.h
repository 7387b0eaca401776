#pragma once
// Value holders that announce their changes: every holder of one value type shares one static
// channel, onValueChanged(sender, previous, next). The coin balance is a BigIntegerObservedValue.
#include "platform/base/bigint.h"
#include "platform/event.h"

#include <cstdint>
#include <utility>

namespace observed_value_detail {
// Saves through the live save-file owner and reports whether it saved; installed by
// PersistentDataManager when it takes charge, so holders need no manager to exist.
inline bool (*saveThroughManager)() = nullptr;
}  // namespace observed_value_detail

template <class T>
class ObservedValue {
public:
    static constexpr bool SAVE_ON_SET_DEFAULT_VALUE = false;
    // Raised once per real change, each listener on its own (one that throws is logged and the
    // others still run).
    static inline Event<ObservedValue<T>*, const T&, const T&> onValueChanged;

    // The held value: the only part written to the save file. Loading sets it directly, without
    // a notification; game code changes it through SetValue.
    T value{};

    // Starts from T's default; no notification.
    ObservedValue() = default;
    // SetValue(initial, false) starting from T's default, so a non-default start is announced.
    explicit ObservedValue(T initial) { SetValue(std::move(initial), false); }
    virtual ~ObservedValue() = default;
    // A holder is one identity: the save file's coin listener compares senders by address.
    ObservedValue(const ObservedValue&) = delete;
    ObservedValue& operator=(const ObservedValue&) = delete;

    // Stores `next`; tells the listeners when it differs from the previous value; then, with
    // `saveOnSet`, writes the save file (also when nothing changed) if a save-file owner exists.
    void SetValue(T next, bool saveOnSet = SAVE_ON_SET_DEFAULT_VALUE) {
        T previous = std::exchange(value, std::move(next));
        if (!(previous == value) && onValueChanged.HasListeners()) {
            const T current = value;  // a listener may set the value again
            onValueChanged.InvokeEach(this, previous, current);
        }
        if (saveOnSet && observed_value_detail::saveThroughManager) observed_value_detail::saveThroughManager();
    }

    const T& GetValue() const { return value; }
};

class BigIntegerObservedValue final : public ObservedValue<BigInteger> {
public:
    BigIntegerObservedValue() = default;
    explicit BigIntegerObservedValue(BigInteger initial) : ObservedValue(std::move(initial)) {}
    void Add(const BigInteger& amount, bool saveOnSet = SAVE_ON_SET_DEFAULT_VALUE) { SetValue(value + amount, saveOnSet); }
};

class IntObservedValue final : public ObservedValue<int32_t> {
public:
    IntObservedValue() = default;
    explicit IntObservedValue(int32_t initial) : ObservedValue(initial) {}
    // Wraps on overflow, as the stored 32-bit int would.
    void Add(int32_t amount, bool saveOnSet = SAVE_ON_SET_DEFAULT_VALUE) {
        SetValue(static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(amount)), saveOnSet);
    }
};
