#pragma once
// Building blocks of the typed messages: a zeroed head with its command and kind, and the
// conversions of the text and point areas. Only the message headers of this folder use them;
// everything else speaks the typed structs. Any thread.
#include "app/GlobalFunc.h"
#include "app/ModelMessage.h"

#include <QByteArray>
#include <QPoint>
#include <QString>

#include <cstring>

namespace msgfields {

inline MODEL_MESSAGE_HEAD NewHead(int command, int kind)
{
    MODEL_MESSAGE_HEAD m{};
    m.command = command;
    m.kind = kind;
    return m;
}

// Texts travel in the system code page (UTF-8 here), cut at a whole character and always
// NUL-terminated.
inline void WriteText(char (&area)[MODEL_MESSAGE_TEXT_SIZE], const QString &text)
{
    std::memset(area, 0, sizeof area);
    Utf8ToAnsi(text.toUtf8().constData(), area);
}

inline QString ReadText(const char (&area)[MODEL_MESSAGE_TEXT_SIZE])
{
    return QString::fromUtf8(area, int(qstrnlen(area, sizeof area)));
}

// Raw bytes (a decode password), NUL-padded; at most 255 bytes so the area stays terminated.
inline void WriteBytes(char (&area)[MODEL_MESSAGE_TEXT_SIZE], const QByteArray &bytes)
{
    std::memset(area, 0, sizeof area);
    std::memcpy(area, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), sizeof area - 1)));
}

inline QByteArray ReadBytes(const char (&area)[MODEL_MESSAGE_TEXT_SIZE])
{
    return QByteArray(area, int(qstrnlen(area, sizeof area)));
}

// A point is the int32 pair (x, y) at the start of an area.
inline void WritePoint(char (&area)[MODEL_MESSAGE_TEXT_SIZE], const QPoint &p)
{
    const int32_t v[2] = {p.x(), p.y()};
    std::memset(area, 0, sizeof area);
    std::memcpy(area, v, sizeof v);
}

inline QPoint ReadPoint(const char (&area)[MODEL_MESSAGE_TEXT_SIZE])
{
    int32_t v[2];
    std::memcpy(v, area, sizeof v);
    return QPoint(v[0], v[1]);
}

// Each typed message lists once, in a static Map (self, map), which of its fields travels in
// which word; the writer and the reader below walk that one list, so encoder and decoder cannot
// disagree.
using MessageArea = char (MODEL_MESSAGE_HEAD::*)[MODEL_MESSAGE_TEXT_SIZE];

struct Writer
{
    MODEL_MESSAGE_HEAD &m;
    void operator()(int v, int32_t MODEL_MESSAGE_HEAD::*word) { m.*word = v; }
    void operator()(qint64 v, int32_t MODEL_MESSAGE_HEAD::*word)
    {
        m.*word = int32_t(v);
    } // times: 32 bits
    void operator()(quintptr v, quintptr MODEL_MESSAGE_HEAD::*word) { m.*word = v; }
    void operator()(const QString &v, MessageArea area) { WriteText(m.*area, v); }
    void operator()(const QByteArray &v, MessageArea area) { WriteBytes(m.*area, v); }
    void operator()(const QPoint &v, MessageArea area) { WritePoint(m.*area, v); }
    // A word that always holds the same value in this message.
    void Constant(int v, int32_t MODEL_MESSAGE_HEAD::*word) { m.*word = v; }
    void Constant(int v, quintptr MODEL_MESSAGE_HEAD::*word) { m.*word = quintptr(v); }
    // A flag byte inside an area.
    void Byte(int v, MessageArea area, int offset) { (m.*area)[offset] = v ? 1 : 0; }
};

struct Reader
{
    const MODEL_MESSAGE_HEAD &m;
    void operator()(int &v, int32_t MODEL_MESSAGE_HEAD::*word) { v = m.*word; }
    void operator()(qint64 &v, int32_t MODEL_MESSAGE_HEAD::*word) { v = m.*word; }
    void operator()(quintptr &v, quintptr MODEL_MESSAGE_HEAD::*word) { v = m.*word; }
    void operator()(QString &v, MessageArea area) { v = ReadText(m.*area); }
    void operator()(QByteArray &v, MessageArea area) { v = ReadBytes(m.*area); }
    void operator()(QPoint &v, MessageArea area) { v = ReadPoint(m.*area); }
    void Constant(int, int32_t MODEL_MESSAGE_HEAD::*) {}
    void Constant(int, quintptr MODEL_MESSAGE_HEAD::*) {}
    void Byte(int &v, MessageArea area, int offset) { v = (m.*area)[offset] != 0 ? 1 : 0; }
};

template <class Typed> MODEL_MESSAGE_HEAD EncodeWith(const Typed &typed)
{
    MODEL_MESSAGE_HEAD m = NewHead(Typed::kCommand, Typed::kKind);
    Writer writer{m};
    Typed::Map(typed, writer);
    return m;
}

// Writes the typed message's fields over an existing record (a model that changes a word of a
// request before it answers it), leaving every other word as it was.
template <class Typed> void WriteInto(const Typed &typed, MODEL_MESSAGE_HEAD &m)
{
    Writer writer{m};
    Typed::Map(typed, writer);
}

template <class Typed> Typed DecodeWith(const MODEL_MESSAGE_HEAD &m)
{
    Typed typed;
    Reader reader{m};
    Typed::Map(typed, reader);
    return typed;
}

} // namespace msgfields

// The command, the kind, the encoder and the decoder of a typed message with a static Map.
#define MODEL_MESSAGE_CODEC(Type, Command, Kind)                                                   \
    static constexpr int kCommand = Command;                                                       \
    static constexpr int kKind = Kind;                                                             \
    MODEL_MESSAGE_HEAD Encode() const                                                              \
    {                                                                                              \
        return msgfields::EncodeWith(*this);                                                       \
    }                                                                                              \
    static Type Decode(const MODEL_MESSAGE_HEAD &m)                                                \
    {                                                                                              \
        return msgfields::DecodeWith<Type>(m);                                                     \
    }                                                                                              \
    using H = MODEL_MESSAGE_HEAD;

// The state code of a model message for GetMessageErrorText: the word every event and reply
// with a user text keeps it in.
inline int MessageStateCode(const MODEL_MESSAGE_HEAD &m)
{
    return m.w20;
}

// The whole record for a model thread: the typed message's head, source and destination zero
// (the sender or the hub sets them).
template <class Typed> MODEL_MESSAGE ToModelMessage(const Typed &typed)
{
    MODEL_MESSAGE m{};
    static_cast<MODEL_MESSAGE_HEAD &>(m) = typed.Encode();
    return m;
}

// Messages that carry only a device id (40), or a device and a channel (40, 16).
template <int Command, int Kind> struct DeviceMessage
{
    MODEL_MESSAGE_CODEC(DeviceMessage, Command, Kind)
    int deviceId = 0;

    template <class Self, class M> static void Map(Self &s, M &map) { map(s.deviceId, &H::w40); }
};

template <int Command, int Kind> struct ChannelMessage
{
    MODEL_MESSAGE_CODEC(ChannelMessage, Command, Kind)
    int deviceId = 0;
    int channel = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.deviceId, &H::w40);
    }
};
