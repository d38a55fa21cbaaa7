#pragma once
// Records no typed message writes, as a faulty or foreign sender could: text areas filled to
// their last byte, without a terminator. For the tests of the readers' bounds.
#include "app/ModelMessage.h"

#include <cstring>

namespace RawRecords {

inline void FillFirstArea(MODEL_MESSAGE_HEAD &m, char c)
{
    std::memset(m.a56, c, sizeof m.a56);
}

inline void FillSecondArea(MODEL_MESSAGE_HEAD &m, char c)
{
    std::memset(m.a312, c, sizeof m.a312);
}

} // namespace RawRecords
