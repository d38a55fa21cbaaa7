#pragma once
// Whether a record holds exactly what its typed message encodes: every word the message maps,
// the words it always writes the same, and 0 in every other word. The head's sequence number,
// result and parked key are the sender's and are not compared.
#include "app/ModelMessage.h"

#include <cstddef>
#include <cstring>

template <class Typed> bool EncodesAs(const MODEL_MESSAGE_HEAD &m)
{
    MODEL_MESSAGE_HEAD expected = Typed::Decode(m).Encode();
    expected.seq = m.seq;
    expected.result = m.result;
    expected.parkedKey = m.parkedKey;
    // Up to the last word: the padding behind it is never written.
    return std::memcmp(&expected, &m,
                       offsetof(MODEL_MESSAGE_HEAD, parkedKey) + sizeof m.parkedKey) == 0;
}
