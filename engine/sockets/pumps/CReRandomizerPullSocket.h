#pragma once

// Re-randomizer: keeps a read cursor and hands it to requests that carry no
// position, so that a consumer that reads sequentially can sit on top of
// sockets that need positions. A request with a position moves the cursor
// there.

#include "CDataSocket.h"
#include "CSoundSocket.h"

class CDataReRandomizerPullSocket : public CDataForwardPullSocket
{
public:
    CDataReRandomizerPullSocket(const CDataTraits& traits, CDataPullSocket* upstream);
    ~CDataReRandomizerPullSocket() override;

    int64_t DoRead(CDataRequest& request) override;

    // The stream position after the last read.
    int64_t GetCursor() const { return m_cursor; }

private:
    int64_t m_cursor = 0;
};

class CSoundReRandomizerPullSocket : public CSoundPullSocket, public CDataReRandomizerPullSocket
{
public:
    // Copies the upstream's traits and holds it twice (as the re-randomizer
    // part's upstream and as a sound socket). Raises E_POINTER without one.
    explicit CSoundReRandomizerPullSocket(CSoundPullSocket* upstream);
    ~CSoundReRandomizerPullSocket() override;

    int64_t DoRead(CDataRequest& request) override;
    int64_t DoGetLength() override;

    CSoundPullSocket* GetSoundUpstream() const { return m_soundUpstream.Get(); }

private:
    CCountedPtr<CSoundPullSocket> m_soundUpstream;
};
