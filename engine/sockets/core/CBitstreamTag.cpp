/*
 * Implements dumping and time-stamp shifting for the tag hierarchy. A shift runs in two phases.
 * The virtual CanShift checks every present stamp at every level: the derived override calls the
 * base check and then adds its own stamps. Only when every check passes does ApplyShift move the
 * stamps, so a refused shift leaves the tag untouched. Dump output nests, with DumpPTS embedding
 * DumpComputed. Reset and ResetComputed restore the constructor's state so a cached tag can be
 * used again.
 */
#include "CBitstreamTag.h"

#include <cinttypes>
#include <cstring>
#include <typeinfo>

namespace
{
// The plain class name of an object (the library's classes live in the
// global namespace, so the mangled name is its length and the name).
const char* PlainClassName(const std::type_info& type)
{
    // Itanium-style mangled names of global-namespace classes start with the decimal length of the
    // name, so skipping the leading digits leaves the plain name.
    const char* name = type.name();
    while (*name >= '0' && *name <= '9')
    {
        ++name;
    }
    return name;
}

// A present time stamp that a shift would make negative (or push past the
// largest time stamp).
bool WouldTurnNegative(int64_t value, int64_t delta)
{
    int64_t shifted = 0;
    // Absent stamps (negative) never count as turning negative. Examples: value 5 with delta -10
    // gives -5, so true. Value -1 gives false for any delta. A value near INT64_MAX with delta 5
    // overflows, so true.
    return value >= 0 && (__builtin_add_overflow(value, delta, &shifted) || shifted < 0);
}

void ShiftIfPresent(int64_t& value, int64_t delta)
{
    // An absent stamp stays exactly as it is (-1 stays -1) instead of drifting by delta.
    if (value >= 0)
    {
        value += delta;
    }
}
} // namespace

CBitstreamTag::~CBitstreamTag() = default;

void CBitstreamTag::Dump(CTextBuilder& text) const
{
    // The address as the platform's pointer format writes it: 16 hex digits.
    text.AppendFormat(63, "[Tag:%s@0x%016" PRIXPTR "]", PlainClassName(typeid(*this)),
                      reinterpret_cast<uintptr_t>(this));
}

int32_t CBitstreamTag::QueryKind() const
{
    return 0;
}

CTSPlayerComputedPTS::CTSPlayerComputedPTS(int64_t computed, int64_t scale)
    : m_computed(computed), m_adjusted(computed), m_scale(scale)
{
}

// Also clears the final and synthesized flags, so a reused tag shows neither in DumpComputed.
void CTSPlayerComputedPTS::ResetComputed(int64_t computed, int64_t scale)
{
    m_computed = computed;
    m_adjusted = computed;
    m_scale = scale;
    m_final = 0;
    m_synthesized = 0;
}

void CTSPlayerComputedPTS::Dump(CTextBuilder& text) const
{
    text.Append("[", 1);
    DumpComputed(text, 0);
    text.Append("]", 1);
}

int32_t CTSPlayerComputedPTS::QueryKind() const
{
    return 0;
}

int64_t CTSPlayerComputedPTS::GetComputed() const
{
    return m_computed;
}

void CTSPlayerComputedPTS::SetComputed(int64_t value)
{
    // Setting computed also overwrites adjusted, discarding any earlier adjustment; call
    // SetAdjusted afterwards to keep a different value.
    m_computed = value;
    m_adjusted = value;
}

int64_t CTSPlayerComputedPTS::GetAdjusted() const
{
    return m_adjusted;
}

void CTSPlayerComputedPTS::SetAdjusted(int64_t value)
{
    m_adjusted = value;
}

void CTSPlayerComputedPTS::MarkFinal()
{
    m_final = 1;
}

bool CTSPlayerComputedPTS::IsFinal() const
{
    return m_final != 0;
}

bool CTSPlayerComputedPTS::Shift(int64_t delta)
{
    // The check runs before the zero test. It is virtual, so on a PTS tag it covers PTS and DTS as
    // well as computed and adjusted.
    if (!CanShift(delta))
    {
        return false;
    }
    // A zero shift is accepted but does not mark the tag synthesized.
    if (delta == 0)
    {
        return true;
    }
    // Only a nonzero shift that has passed every check sets the synthesized flag.
    m_synthesized = 1;
    ApplyShift(delta);
    return true;
}

bool CTSPlayerComputedPTS::CanShift(int64_t delta) const
{
    return !WouldTurnNegative(m_computed, delta) && !WouldTurnNegative(m_adjusted, delta);
}

void CTSPlayerComputedPTS::ApplyShift(int64_t delta)
{
    ShiftIfPresent(m_computed, delta);
    ShiftIfPresent(m_adjusted, delta);
}

void CTSPlayerComputedPTS::DumpComputed(CTextBuilder& text, int) const
{
    text.AppendFormat(63, "Comp:%lld Adj:%lld Scale:%lld", static_cast<long long>(m_computed),
                      static_cast<long long>(m_adjusted), static_cast<long long>(m_scale));
    if (m_final != 0)
    {
        text.Append(" Fin", 4);
    }
    if (m_synthesized != 0)
    {
        text.Append(" Synth", 6);
    }
}

// Computed and adjusted both start at computed; pts is kept separately and may differ.
CBitstreamTagPTS::CBitstreamTagPTS(int64_t computed, int64_t pts) : CTSPlayerComputedPTS(computed, 90000), m_pts(pts) {}

void CBitstreamTagPTS::Reset(int64_t computed, int64_t pts)
{
    // ResetComputed also clears the final and synthesized flags, so the reused tag matches a
    // freshly constructed one.
    ResetComputed(computed, 90000);
    m_pts = pts;
    m_position = 0;
    m_dts = -1;
    m_qts = -1;
    m_seed = 0;
}

void CBitstreamTagPTS::Dump(CTextBuilder& text) const
{
    text.Append("[", 1);
    DumpPTS(text, 1);
    text.Append("]", 1);
}

int64_t CBitstreamTagPTS::GetPTS() const
{
    return m_pts;
}

int64_t CBitstreamTagPTS::GetDTS() const
{
    return m_dts;
}

int64_t CBitstreamTagPTS::GetQTS() const
{
    return m_qts;
}

int32_t CBitstreamTagPTS::GetSeed() const
{
    return m_seed;
}

int64_t CBitstreamTagPTS::GetPosition() const
{
    return m_position;
}

void CBitstreamTagPTS::SetPTS(int64_t value)
{
    // Overwrites computed and adjusted as well, so all three agree and any earlier adjustment is
    // lost.
    m_pts = value;
    SetComputed(value);
    SetAdjusted(value);
}

void CBitstreamTagPTS::SetDTS(int64_t value)
{
    m_dts = value;
}

void CBitstreamTagPTS::SetPosition(int64_t value)
{
    m_position = value;
}

void CBitstreamTagPTS::DumpPTS(CTextBuilder& text, int flag) const
{
    // The flag is passed on to DumpComputed, which ignores it.
    text.AppendFormat(95, "PTS:%lld DTS:%lld ", static_cast<long long>(m_pts), static_cast<long long>(m_dts));
    DumpComputed(text, flag);
    text.AppendFormat(95, " Pos:%lld QTS:%lld Seed:%d", static_cast<long long>(m_position),
                      static_cast<long long>(m_qts), m_seed);
}

bool CBitstreamTagPTS::CanShift(int64_t delta) const
{
    // QTS and position are not checked here, and ApplyShift leaves them unmoved.
    return CTSPlayerComputedPTS::CanShift(delta) && !WouldTurnNegative(m_pts, delta) &&
           !WouldTurnNegative(m_dts, delta);
}

void CBitstreamTagPTS::ApplyShift(int64_t delta)
{
    CTSPlayerComputedPTS::ApplyShift(delta);
    // Runs after the base shift; reaching here means CanShift already accepted every stamp.
    ShiftIfPresent(m_pts, delta);
    ShiftIfPresent(m_dts, delta);
}
