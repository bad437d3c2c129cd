#pragma once

#include "db/format/DBEngineError.h"

#include <functional>

// The engine error code that `f` raises; 0 when it raises none.
inline int EngineErrorCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const EDBEngineError& e) {
        return e.ErrorCode();
    }
    return 0;
}
