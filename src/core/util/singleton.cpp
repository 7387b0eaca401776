/*
 * Shortens a type name to what follows its last "::"; unqualified names stay whole.
 */
#include "core/util/singleton.h"

namespace singleton_detail {
std::string ShortTypeName(std::type_index type) {
    std::string name = TypeNameOf(type);
    size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}
}  // namespace singleton_detail
