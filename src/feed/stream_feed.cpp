/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "stream_feed.h"

#include "../base/shared_field.h"
#include "../platform/platform.h"

namespace feed {

// Moves packets between producers, the writer and the queue's spares, reading the open flag under
// the same lock as the queue. A producer copies into a packet and Append queues it or gives it
// back; the writer takes from the front, counts the outcome, returns the storage and closes the
// stream at the end.
PacketBuffer* StreamFeed::TakeSpare() {
    platform::EnterLock(lock_);
    PacketBuffer* spare = shared::Load(open_) != 0 ? queue_->TakeSpare() : nullptr;
    platform::LeaveLock(lock_);
    return spare;
}

PacketBuffer* StreamFeed::Copy(const unsigned char* bytes, std::uint32_t size) {
    return CopyIntoPacket(TakeSpare(), bytes, size);
}

PacketBuffer* StreamFeed::CopyPlanes(const PlaneRows* planes, int count) {
    return CopyPlanesIntoPacket(TakeSpare(), planes, count);
}

bool StreamFeed::Append(PacketBuffer* packet) {
    platform::EnterLock(lock_);
    // Tested in the same locked section as the append, so no packet can slip in after
    // CloseIfDrained has found the queue empty and closed the stream.
    const bool appended = shared::Load(open_) != 0 && shared::Load(flushed_) == 0;
    if (appended) {
        queue_->Append(packet);
        // The highest first, so that a reader who sees the new fill finds
        // the highest at least as large.
        const std::uint32_t fill = queue_->Count();
        if (fill > counts_.highest_fill.load()) {
            counts_.highest_fill.store(fill);
        }
        counts_.fill.store(fill);
    }
    platform::LeaveLock(lock_);
    if (!appended) {
        // GiveBack takes the lock itself, hence the call after the release.
        GiveBack(packet);
    }
    return appended;
}

PacketBuffer* StreamFeed::TakeFront() {
    platform::EnterLock(lock_);
    PacketBuffer* packet = queue_->TakeFront();
    counts_.fill.store(queue_->Count());
    platform::LeaveLock(lock_);
    return packet;
}

void StreamFeed::CountTaken(std::int64_t units, bool sent) { (sent ? counts_.sent : counts_.dropped).fetch_add(units); }

void StreamFeed::GiveBack(PacketBuffer* packet) {
    platform::EnterLock(lock_);
    const bool open = shared::Load(open_) != 0;
    if (open) {
        queue_->KeepSpare(packet);
    }
    platform::LeaveLock(lock_);
    if (!open) {
        // Once closed, the queue takes no more spares, so the packet is freed here, outside the
        // lock.
        FreePacket(packet);
    }
}

bool StreamFeed::CloseIfDrained() {
    platform::EnterLock(lock_);
    const bool drained = shared::Load(flushed_) != 0 && queue_->Count() == 0;
    if (drained) {
        shared::Store(open_, 0);
    }
    platform::LeaveLock(lock_);
    return drained;
}

void StreamFeed::Close() {
    platform::EnterLock(lock_);
    // Only the first close finds this encode's leftovers counted in the fill.
    if (counts_.fill.exchange(0) != 0) {
        // The leftovers are only counted here and stay queued.
        counts_.dropped.fetch_add(counts_.counts_bytes ? static_cast<std::int64_t>(queue_->QueuedBytes())
                                                       : std::int64_t{queue_->Count()});
    }
    shared::Store(open_, 0);
    // With open_ already 0 under this lock, a later GiveBack cannot add a spare again.
    queue_->FreeSpares();
    platform::LeaveLock(lock_);
}

}  // namespace feed
