// A secret the play library keeps (a port's decode password).
#pragma once

#include <cstddef>
#include <string>

namespace playlib {

// A decode password as the port keeps it: its bytes are wiped whenever it is replaced, cleared
// or dropped, and it is never copied out (it is checked where it is kept).
class SecretText
{
public:
    SecretText() = default;
    SecretText(const SecretText &) = delete;
    SecretText &operator=(const SecretText &) = delete;
    ~SecretText() { Clear(); }

    void Assign(const char *text, size_t length)
    {
        Clear();
        m_text.assign(text, length);
    }
    void Clear()
    {
        // Through a volatile pointer, so that the compiler keeps the stores to memory that is
        // about to be released.
        volatile char *bytes = m_text.empty() ? nullptr : &m_text[0];
        for (size_t i = 0; i < m_text.size(); ++i)
            bytes[i] = 0;
        m_text.clear();
    }
    bool Empty() const { return m_text.empty(); }
    const char *Text() const { return m_text.c_str(); }

private:
    std::string m_text;
};

} // namespace playlib
