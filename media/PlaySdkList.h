#pragma once
// The loaded play libraries (PlayApi_ family) by factory code, and which play library decodes
// the streams of each net factory code.
//
// The library loader of the device layer fills the list once at start-up, before any decode
// channel or model thread runs; from then on it only grows if the loader runs again, and a
// function table handed out is never freed (the libraries stay loaded until the process ends).
// Any thread may read it.
#include <map>
#include <mutex>
#include <vector>

class CPlaySdk;

class CPlaySdkList
{
public:
    static CPlaySdkList *GetInstance();

    // Keeps the table (which must live until the process ends) under its factory code; a
    // factory that already has one keeps the first. Returns the table kept for the code.
    CPlaySdk *Add(CPlaySdk *sdk);
    void SetDecodeFac(int netFac, int playFac);

    CPlaySdk *GetPlaySdk(int fac) const;
    // The play library's factory code for a net factory code; -1 when no entry gave one.
    int GetDecodeFac(int netFac) const;
    // Every table, in ascending factory code.
    std::vector<CPlaySdk *> All() const;

private:
    CPlaySdkList() = default;

    mutable std::mutex m_lock;
    std::map<int, CPlaySdk *> m_sdks;
    std::map<int, int> m_decodeFac;
};
