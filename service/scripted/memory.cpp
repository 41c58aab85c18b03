/*
 * Keeps, per session, the Said behind each reply, so a reply handed back later can be looked up.
 * Both remember and recall work under mutex_ and stamp the session from the shared counter clock_;
 * at a limit, the lowest stamp is dropped. Recall leaves the reply's own stamp alone, so replies
 * age from when they were last remembered.
 */
#include "service/scripted/memory.hpp"

#include <algorithm>
#include <functional>

namespace service::scripted {

namespace {

template <class Map>
void drop_oldest(Map& map, auto used) {
  const auto oldest = std::ranges::min_element(
      map, [&](const auto& a, const auto& b) { return used(a.second) < used(b.second); });
  if (oldest != map.end()) map.erase(oldest);
}

}  // namespace

void Memory::remember(const std::string& session, const std::string& reply, const Said& said) {
  std::lock_guard lock(mutex_);
  // A session already kept adds no entry, so it never pushes another out; the same goes for
  // replies below.
  if (!sessions_.contains(session) && sessions_.size() >= session_limit_)
    drop_oldest(sessions_, [](const Session& s) { return s.used; });
  auto& entry = sessions_[session];
  entry.used = ++clock_;
  const auto key = std::hash<std::string>{}(reply);
  if (!entry.replies.contains(key) && entry.replies.size() >= reply_limit_)
    drop_oldest(entry.replies, [](const auto& kept) { return kept.second; });
  entry.replies[key] = {said, clock_};
}

std::optional<Said> Memory::recall(const std::string& session, const std::string& reply) {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(session);
  if (found == sessions_.end()) return std::nullopt;
  found->second.used = ++clock_;
  const auto kept = found->second.replies.find(std::hash<std::string>{}(reply));
  if (kept == found->second.replies.end()) return std::nullopt;
  return kept->second.first;
}

std::size_t Memory::sessions() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

}  // namespace service::scripted
