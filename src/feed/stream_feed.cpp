#include "stream_feed.h"

#include "../encoder/shared_field.h"
#include "../platform/platform.h"

namespace feed {

PacketBuffer* StreamFeed::Copy(const unsigned char* bytes, std::uint32_t size) {
    platform::EnterLock(lock_);
    PacketBuffer* spare = shared::Load(open_) != 0 ? queue_->TakeSpare() : nullptr;
    platform::LeaveLock(lock_);
    return CopyIntoPacket(spare, bytes, size);
}

bool StreamFeed::Append(PacketBuffer* packet) {
    platform::EnterLock(lock_);
    const bool appended = shared::Load(open_) != 0 && shared::Load(flushed_) == 0;
    if (appended) {
        queue_->Append(packet);
    }
    platform::LeaveLock(lock_);
    if (!appended) {
        GiveBack(packet);
    }
    return appended;
}

PacketBuffer* StreamFeed::TakeFront() {
    platform::EnterLock(lock_);
    PacketBuffer* packet = queue_->TakeFront();
    platform::LeaveLock(lock_);
    return packet;
}

void StreamFeed::GiveBack(PacketBuffer* packet) {
    platform::EnterLock(lock_);
    const bool open = shared::Load(open_) != 0;
    if (open) {
        queue_->KeepSpare(packet);
    }
    platform::LeaveLock(lock_);
    if (!open) {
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
    shared::Store(open_, 0);
    queue_->FreeSpares();
    platform::LeaveLock(lock_);
}

}  // namespace feed
