// Call recording shared by the fake adapter and the fake play library. Internal to those two
// libraries: every library that includes it gets its own copy of the state (they are built with
// hidden symbols and loaded with local symbols), so two loaded copies never share a log.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake {

// A text argument: recorded as the text itself ("null" for a null pointer).
struct Str
{
    const char *text;
};

inline std::string Format(int v)
{
    return std::to_string(v);
}
inline std::string Format(unsigned v)
{
    return std::to_string(v);
}
inline std::string Format(bool v)
{
    return v ? "true" : "false";
}
inline std::string Format(float v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}
inline std::string Format(Str s)
{
    return s.text ? std::string(s.text) : std::string("null");
}
// Every other pointer (data buffers, records, callbacks, user values) is recorded by address,
// never read: a data buffer need not be terminated.
template <typename T> std::string Format(T *p)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%#llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return p ? std::string(buf) : std::string("0");
}
template <typename R, typename... A> std::string Format(R (*fn)(A...))
{
    return Format(reinterpret_cast<void *>(fn));
}
inline std::string Format(uintptr_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%#llx", static_cast<unsigned long long>(v));
    return v ? std::string(buf) : std::string("0");
}

class Recorder
{
public:
    template <typename... Args> void Record(const char *name, Args... args)
    {
        std::string text;
        const std::string parts[] = {std::string(), Format(args)...};
        for (size_t i = 1; i < sizeof...(Args) + 1; ++i) {
            if (i > 1)
                text += ',';
            text += parts[i];
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls[name].push_back(text);
        m_log += std::string(name) + "(" + text + ")\n";
    }

    int Count(const char *name)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_calls.find(name ? name : "");
        return it == m_calls.end() ? 0 : static_cast<int>(it->second.size());
    }

    // index -1: the last call. Copies the argument text (NUL-terminated, cut to size - 1) and
    // returns its full length, -1 when there is no such call.
    int Args(const char *name, int index, char *buf, int size)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_calls.find(name ? name : "");
        if (it == m_calls.end() || it->second.empty())
            return -1;
        const int n = static_cast<int>(it->second.size());
        if (index < 0)
            index = n - 1;
        if (index >= n)
            return -1;
        return CopyOut(it->second[index], buf, size);
    }

    int Log(char *buf, int size)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return CopyOut(m_log, buf, size);
    }

    void SetResult(const char *name, long long value)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_results[name ? name : ""] = value;
    }

    long long Result(const char *name, long long fallback)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_results.find(name);
        return it == m_results.end() ? fallback : it->second;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.clear();
        m_results.clear();
        m_log.clear();
    }

private:
    static int CopyOut(const std::string &text, char *buf, int size)
    {
        if (buf && size > 0) {
            const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
            std::memcpy(buf, text.data(), n);
            buf[n] = '\0';
        }
        return static_cast<int>(text.size());
    }

    std::mutex m_lock;
    std::map<std::string, std::vector<std::string>> m_calls;
    std::map<std::string, long long> m_results;
    std::string m_log;
};

// Runs fn on a thread of the library and returns once it has finished, so that a test sees
// the callback's effects right after the fire call, while the callback itself runs on a
// thread that is not the caller's, as the real libraries' callbacks do.
inline void RunOnLibraryThread(const std::function<void()> &fn)
{
    std::thread worker(fn);
    worker.join();
}

} // namespace fake
