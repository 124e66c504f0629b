/*
 * Keeps the journal in one process-wide deque behind a single mutex, and each of the three calls
 * takes that mutex for its whole run, so records, copies and clears never interleave.
 */
#include "ZRMXManagerJournal.h"

#include <deque>
#include <mutex>

namespace
{

constexpr size_t kJournalCapacity = 1024;

struct Journal
{
    std::mutex lock;
    std::deque<std::string> entries;
};

Journal& TheJournal()
{
    // Allocated once and never freed, so the journal is never destroyed and recording stays
    // possible during static destruction.
    static Journal* journal = new Journal();
    return *journal;
}

} // namespace

void ZRMXManagerJournal_Record(const std::string& entry)
{
    Journal& journal = TheJournal();
    std::lock_guard<std::mutex> hold(journal.lock);
    // Evicts before appending: with 1024 entries stored, the 1025th record drops the oldest and
    // the size stays 1024.
    if (journal.entries.size() >= kJournalCapacity)
        journal.entries.pop_front();
    journal.entries.push_back(entry);
}

std::vector<std::string> ZRMXManagerJournal_Entries()
{
    Journal& journal = TheJournal();
    std::lock_guard<std::mutex> hold(journal.lock);
    return std::vector<std::string>(journal.entries.begin(), journal.entries.end());
}

void ZRMXManagerJournal_Clear()
{
    Journal& journal = TheJournal();
    std::lock_guard<std::mutex> hold(journal.lock);
    journal.entries.clear();
}
