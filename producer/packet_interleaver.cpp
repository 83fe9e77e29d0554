/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "packet_interleaver.h"

#include <utility>

namespace encsession {

// Merges one queue per stream into a single order by time. Push files a packet under its stream
// and notes its time; Next compares the queue fronts and gives out at most one packet, so draining
// takes repeated calls. Nothing here locks, so the caller must not let calls overlap.
void PacketInterleaver::Push(TimedPacket packet) {
    const std::size_t stream = static_cast<std::size_t>(packet.stream);
    if (stream >= held_.size()) {
        held_.resize(stream + 1);
        last_time_ms_.resize(stream + 1);
    }
    last_time_ms_[stream] = packet.time_ms;
    // Counted before the move below empties the packet.
    held_bytes_ += packet.data.size();
    held_[stream].push_back(std::move(packet));
}

bool PacketInterleaver::empty() const {
    for (const auto& queue : held_) {
        if (!queue.empty()) {
            return false;
        }
    }
    return true;
}

std::optional<TimedPacket> PacketInterleaver::Next(const AwaitedStreams& awaited) {
    std::optional<std::size_t> earliest;
    for (std::size_t stream = 0; stream < held_.size(); ++stream) {
        // The strict comparison gives equal times to the lower stream number.
        if (!held_[stream].empty() && (!earliest || held_[stream].front().time_ms < held_[*earliest].front().time_ms)) {
            earliest = stream;
        }
    }
    if (!earliest) {
        return std::nullopt;
    }
    const std::int64_t time_ms = held_[*earliest].front().time_ms;
    for (std::size_t stream = 0; stream < held_.size(); ++stream) {
        // A stream with nothing held can still deliver an earlier packet
        // only if it is awaited and has delivered none as late yet.
        const bool may_deliver_earlier = stream < awaited.size() && awaited[stream] && held_[stream].empty() &&
                                         (!last_time_ms_[stream] || *last_time_ms_[stream] < time_ms);
        // With 40 ms at the front and an awaited, empty stream last seen at 20 ms, nothing leaves;
        // had that stream reached 40 ms, the packet would go.
        if (stream != *earliest && may_deliver_earlier && held_bytes_ <= kMaxHeldBytes) {
            return std::nullopt;
        }
    }
    TimedPacket packet = std::move(held_[*earliest].front());
    held_[*earliest].pop_front();
    held_bytes_ -= packet.data.size();
    return packet;
}

}  // namespace encsession
