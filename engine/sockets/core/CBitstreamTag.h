#pragma once

// Markers that travel beside the frames they belong to (see CSidebandList).
// Tags are counted objects shared between lists, never copied. Time stamps
// in CBitstreamTagPTS are microseconds whatever scale a tag states; nothing
// applies the scale. A negative time stamp means the value is absent.

#include "CCountedObject.h"
#include "CSocketObjectCache.h"
#include "CTextBuilder.h"

#include <cstdint>

class CBitstreamTag : public virtual CCountedObject
{
public:
    // Tags are made on the audio path (one per read); their memory is reused.
    MIXORA_SOCKET_OBJECT_CACHE
    ~CBitstreamTag() override;
    // Appends "[Tag:<class name>@0x<address>]".
    virtual void Dump(CTextBuilder& text) const;
    // 0 for every tag of this library.
    virtual int32_t QueryKind() const;
};

class CTSPlayerComputedPTS : public CBitstreamTag
{
public:
    CTSPlayerComputedPTS(int64_t computed, int64_t scale);

    // Appends "[" + DumpComputed + "]".
    void Dump(CTextBuilder& text) const override;
    int32_t QueryKind() const override;
    virtual int64_t GetComputed() const;
    // Sets computed and adjusted.
    virtual void SetComputed(int64_t value);
    virtual int64_t GetAdjusted() const;
    virtual void SetAdjusted(int64_t value);
    virtual void MarkFinal();
    virtual bool IsFinal() const;
    // Adds delta to every time stamp that is present (not negative) and marks
    // the tag synthesized; refuses (false, nothing changed) when a present
    // time stamp would become negative. A delta of 0 changes nothing.
    virtual bool Shift(int64_t delta);
    // "Comp:%lld Adj:%lld Scale:%lld", then " Fin" and " Synth" when set.
    virtual void DumpComputed(CTextBuilder& text, int flag) const;

    int64_t GetScale() const { return m_scale; }
    bool IsSynthesized() const { return m_synthesized != 0; }

protected:
    // The time stamps Shift moves, and whether a shift by delta keeps them.
    virtual bool CanShift(int64_t delta) const;
    virtual void ApplyShift(int64_t delta);
    // Every field as the constructor leaves it.
    void ResetComputed(int64_t computed, int64_t scale);

private:
    int64_t m_computed;
    int64_t m_adjusted;
    int64_t m_scale;
    uint8_t m_final = 0;
    uint8_t m_synthesized = 0;
};

// The presentation time stamp of the frame at the tag's stream position.
class CBitstreamTagPTS : public CTSPlayerComputedPTS
{
public:
    // Scale 90000, position 0, DTS and QTS -1, seed 0.
    CBitstreamTagPTS(int64_t computed, int64_t pts);

    // Appends "[" + DumpPTS + "]".
    void Dump(CTextBuilder& text) const override;
    virtual int64_t GetPTS() const;
    virtual int64_t GetDTS() const;
    virtual int64_t GetQTS() const;
    virtual int32_t GetSeed() const;
    virtual int64_t GetPosition() const;
    // Sets PTS, computed and adjusted.
    virtual void SetPTS(int64_t value);
    virtual void SetDTS(int64_t value);
    virtual void SetPosition(int64_t value);
    // "PTS:%lld DTS:%lld " + DumpComputed + " Pos:%lld QTS:%lld Seed:%d".
    virtual void DumpPTS(CTextBuilder& text, int flag) const;
    // Every field as CBitstreamTagPTS(computed, pts) leaves it, so that a
    // tag nobody else holds can be used again instead of making a new one.
    void Reset(int64_t computed, int64_t pts);

protected:
    bool CanShift(int64_t delta) const override;
    void ApplyShift(int64_t delta) override;

private:
    int64_t m_pts;
    int64_t m_position = 0;
    int64_t m_dts = -1;
    int64_t m_qts = -1;
    int32_t m_seed = 0;
};
