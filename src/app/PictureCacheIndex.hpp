#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// The upkeep of the picture cache, so that it heals and prunes itself: which start-up answer last named each
// cached picture and each event's rest key, the pictures the guard refused, and the size of every file. Kept
// in one small file of the writable directory (kIndexFileName, written by the file writer). Main thread.
//
// - A picture (its file and its settings key) or an event's rest key that no answer has named for
//   kStaleDays of the service's clock and across kStaleExchanges start-up exchanges is removed.
// - The cache holds at most kMaxFiles pictures and kMaxBytes: storing beyond evicts the least recently named
//   pictures that the current answer does not name. Names of one answer beyond kMaxFiles are not fetched.
// - A picture the guard refused is not fetched again while the answers keep naming it; the first answer that
//   does not name it forgets the refusal.
// - A cached picture that turns out not to decode is removed, so the next exchange fetches it again.
class PictureCacheIndex {
public:
    static constexpr int kMaxFiles = 64;
    static constexpr long long kMaxBytes = 32LL * 1024 * 1024;
    static constexpr double kStaleDays = 30;
    static constexpr int kStaleExchanges = 20;
    // The index's own file: a leading dot, so it is never a picture's name.
    static constexpr const char* kIndexFileName = ".picture-cache.json";

    // A start-up answer was read: the picture URLs it queued (in its order: `queue` from `firstUrl` on) and
    // the rest keys of its events
    // (those the settings store holds) are named now, at `serviceTimeMs` of the service's clock (0 when the
    // answer gave none: then nothing ages by time). Then removes what has aged out and saves the index.
    static void noteAnswer(const std::deque<std::string>& queue, std::size_t firstUrl,
                           const std::vector<std::string>& eventKeys, double serviceTimeMs);
    // False when the picture under `name` must not be fetched now: it is cached, the guard refused it and the
    // answers still name it, or it is beyond the cache's size in the current answer.
    static bool needsDownload(const std::string& name);
    // False (and one log line) when a picture of `bytes` under `name` cannot join the cache: the pictures the
    // current answer names fill it already.
    static bool mayStore(const std::string& name, long long bytes);
    // The cache took a picture of `bytes` under `name`: the oldest are evicted if it is now beyond its size.
    static void noteStored(const std::string& name, long long bytes);
    // The guard refused the picture under `name`.
    static void noteRefused(const std::string& name);
    // The cached picture under `name` could not be decoded: its file is removed.
    static void noteUndecodable(const std::string& name);
    // True when the cache remembers the guard's refusal of `name`.
    static bool isRefused(const std::string& name);
    // Forgets what is held in memory (the file stays): the next use reads it again.
    static void reset();
};
