#pragma once
// The save file's bytes: the PersistentData graph in MS-NRBF, laid out as the platform's binary
// formatter writes it (class and member names, libraries, record order and object ids), and the
// strict reading back of exactly that graph.
#include "core/save/persistent_data.h"
#include "platform/base/nrbf.h"

#include <memory>
#include <string>
#include <string_view>

namespace SaveFileFormat {
// The library the file names for the game's own classes.
inline constexpr std::string_view GameLibrary = "Ragwalk, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr std::string_view NumericsLibrary =
    "System.Numerics, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

// The classes a save file may hold (PersistentData, BigIntegerObservedValue, the big integer,
// the list of ShardState, ShardState).
const Nrbf::Schema& Schema();

std::string Encode(const PersistentData& data);

// Encodes as Encode does, into storage it keeps (the record graph, its texts and flags, the
// writer's tables and the bytes): saving again and again, as play does, takes no new storage
// once a record as big has been saved.
class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // The file's bytes for `data`, valid until the next Encode.
    const std::string& Encode(const PersistentData& data);

    struct Kept;  // the kept graph, defined with the encoder

private:
    std::unique_ptr<Kept> _kept;
};

struct Decoded {
    // False when the file's root is another of the save file's classes; `data` is then a new
    // record (its holder and list missing).
    bool rootIsPersistentData = false;
    PersistentData data;
};
// Reads a whole file. False, with a one-line reason in `error`, for anything that is not a save
// file (bad bytes, unknown classes, a coin balance or list that cannot be); values are set
// directly, so no change notification is raised.
bool Decode(std::string_view bytes, Decoded& out, std::string& error);
}  // namespace SaveFileFormat
