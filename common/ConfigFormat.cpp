/*
 * Maps each decoder error to the fixed report text shown when the stub cannot read its own
 * configuration; None gives the empty string.
 */
#include "ConfigFormat.h"

namespace config {

const char* internalErrorText(DecodeError error) {
    switch (error) {
    case DecodeError::Magic: return "Internal Error: magic";
    case DecodeError::ReadInt: return "Internal Error: readInt";
    case DecodeError::ReadString: return "Internal Error: readString";
    case DecodeError::ReadWString: return "Internal Error: readWString";
    case DecodeError::None: break;
    }
    return "";
}

}  // namespace config
