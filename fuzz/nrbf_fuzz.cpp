// Fuzzes the save file reader: the strict MS-NRBF parser under the save file's schema and the
// typed decode behind it, then the same bytes under a wider schema that reaches the string,
// object and value-type paths. A readable save file must write back to a file that reads the same.
#include "core/save/save_file_format.h"
#include "platform/base/nrbf.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {
const Nrbf::Schema& WideSchema() {
    using Nrbf::PrimitiveType;
    using Nrbf::TypeRef;
    static const std::string lib = "Fuzz, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
    static const Nrbf::Schema schema = {
        {"Box", lib, {{"inner", TypeRef::Object()}, {"n", TypeRef::Primitive(PrimitiveType::Int64)}}, true},
        {"Bag",
         lib,
         {{"name", TypeRef::String()},
          {"box", TypeRef::Class("Box", lib)},
          {"words", TypeRef::StringArray()},
          {"things", TypeRef::ObjectArray()},
          {"bags", TypeRef::Class("Bag[]", lib)},
          {"raw", TypeRef::PrimitiveArray(PrimitiveType::Double)},
          {"sys", TypeRef::SystemClass("System.Version")}},
         false},
        {"System.Version", "", {{"_Major", TypeRef::Primitive(PrimitiveType::Int32)}}, false},
    };
    return schema;
}

[[noreturn]] void Broken() { __builtin_trap(); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    SaveFileFormat::Decoded decoded;
    std::string error;
    if (SaveFileFormat::Decode(bytes, decoded, error)) {
        const std::string written = SaveFileFormat::Encode(decoded.data);
        SaveFileFormat::Decoded again;
        std::string why;
        if (!SaveFileFormat::Decode(written, again, why) || !again.rootIsPersistentData) Broken();
        if (SaveFileFormat::Encode(again.data) != written) Broken();
    } else if (error.empty()) {
        Broken();
    }

    Nrbf::Graph graph;
    error.clear();
    if (Nrbf::Read(bytes, WideSchema(), graph, error)) {
        if (!graph.Root()) Broken();
    } else if (error.empty() || !graph.records.empty()) {
        Broken();
    }
    return 0;
}
