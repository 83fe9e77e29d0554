#include "packet_queue.h"

#include <cstring>

#include "../encoder/shared_field.h"
#include "../platform/platform.h"
#include "queue_limits.h"

PacketQueue* g_audio_queue = nullptr;
PacketQueue* g_video_queue = nullptr;

PacketBuffer* CreatePacket(const unsigned char* bytes, std::uint32_t size) {
    auto* packet = new PacketBuffer;
    packet->size = size;
    packet->data = new unsigned char[size];
    std::memcpy(packet->data, bytes, size);
    return packet;
}

void FreePacket(PacketBuffer* packet) {
    delete[] packet->data;
    delete packet;
}

PacketQueue::~PacketQueue() { RemoveAll(); }

void PacketQueue::Append(PacketBuffer* packet) {
    packets_.push_back(packet);
    shared::Store(count_, packets_.size());
}

PacketBuffer* PacketQueue::TakeFront() {
    if (packets_.empty()) {
        return nullptr;
    }
    PacketBuffer* packet = packets_.front();
    packets_.pop_front();
    shared::Store(count_, packets_.size());
    return packet;
}

std::uint32_t PacketQueue::Count() const {
    return shared::Load(count_);
}

void PacketQueue::RemoveAll() {
    for (PacketBuffer* packet : packets_) {
        FreePacket(packet);
    }
    packets_.clear();
    shared::Store(count_, 0);
}

bool AppendUnlessFlushed(PacketQueue* queue, VtLock* lock, const int& flushed, PacketBuffer* packet) {
    platform::EnterLock(lock);
    const bool appended = shared::Load(flushed) == 0;
    if (appended) {
        queue->Append(packet);
    }
    platform::LeaveLock(lock);
    return appended;
}

bool DrainedAfterFlush(PacketQueue* queue, VtLock* lock, const int& flushed) {
    platform::EnterLock(lock);
    const bool drained = shared::Load(flushed) != 0 && queue->Count() == 0;
    platform::LeaveLock(lock);
    return drained;
}

namespace feed {
void DiscardQueuedPackets() {
    g_video_queue->RemoveAll();
    g_audio_queue->RemoveAll();
}
}  // namespace feed
