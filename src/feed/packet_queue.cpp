/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "packet_queue.h"

#include <cstring>

#include "../base/shared_field.h"
#include "queue_limits.h"

// Copies pushed bytes into packets and queues them in a growing ring. Storage circulates: a spare
// from TakeSpare is refilled by a copy function, queued by Append, handed out by TakeFront, then
// given back through KeepSpare or freed. A packet has one holder at a time, and whoever takes it
// out must pass it on or free it. Nothing here takes a lock, so callers serialise everything but
// Count.
PacketQueue* g_audio_queue = nullptr;
PacketQueue* g_video_queue = nullptr;

namespace {

// `reused`, or a new packet, holding room for `size` bytes.
PacketBuffer* PacketOfSize(PacketBuffer* reused, std::uint32_t size) {
    PacketBuffer* packet = reused;
    if (packet == nullptr) {
        packet = new PacketBuffer{nullptr, 0, 0};
    }
    // A new packet has capacity 0 and so gets its bytes here too. Storage never shrinks: 100 bytes
    // reused for 60 stay 100. The old contents are not carried over.
    if (packet->capacity < size) {
        delete[] packet->data;
        packet->data = new unsigned char[size];
        packet->capacity = size;
    }
    packet->size = size;
    // A reused record still carries its last picture's shape.
    packet->width = 0;
    packet->height = 0;
    return packet;
}

}  // namespace

PacketBuffer* CopyIntoPacket(PacketBuffer* reused, const unsigned char* bytes, std::uint32_t size) {
    PacketBuffer* packet = PacketOfSize(reused, size);
    std::memcpy(packet->data, bytes, size);
    return packet;
}

PacketBuffer* CopyPlanesIntoPacket(PacketBuffer* reused, const PlaneRows* planes, int count) {
    std::uint32_t size = 0;
    for (int i = 0; i < count; ++i) {
        size += planes[i].row_bytes * planes[i].rows;
    }
    PacketBuffer* packet = PacketOfSize(reused, size);
    unsigned char* out = packet->data;
    for (int i = 0; i < count; ++i) {
        const PlaneRows& plane = planes[i];
        for (std::uint32_t row = 0; row < plane.rows; ++row) {
            // Widened before multiplying: with a 64-bit size_t, row 70000 at stride 65536 lies
            // beyond 32 bits.
            std::memcpy(out, plane.bytes + static_cast<std::size_t>(row) * plane.stride, plane.row_bytes);
            out += plane.row_bytes;
        }
    }
    return packet;
}

void FreePacket(PacketBuffer* packet) {
    delete[] packet->data;
    delete packet;
}

PacketQueue::PacketQueue(std::uint32_t spare_limit) : ring_(64, nullptr), spare_limit_(spare_limit) {
    spares_.reserve(spare_limit);
}

PacketQueue::~PacketQueue() {
    RemoveAll();
    FreeSpares();
}

void PacketQueue::Append(PacketBuffer* packet) {
    const auto slots = static_cast<std::uint32_t>(ring_.size());
    if (count_ == slots) {
        // Unrolled into a ring twice the size, the front first.
        std::vector<PacketBuffer*> larger(slots * 2, nullptr);
        // With 64 slots and front 60, slots 60 to 63 move to 0 to 3, and 0 to 59 to 4 to 63.
        for (std::uint32_t i = 0; i < count_; ++i) {
            larger[i] = ring_[(front_ + i) % slots];
        }
        ring_.swap(larger);
        front_ = 0;
    }
    ring_[(front_ + count_) % ring_.size()] = packet;
    shared::Store(count_, count_ + 1);
}

PacketBuffer* PacketQueue::TakeFront() {
    if (count_ == 0) {
        return nullptr;
    }
    PacketBuffer* packet = ring_[front_];
    ring_[front_] = nullptr;
    front_ = (front_ + 1) % static_cast<std::uint32_t>(ring_.size());
    shared::Store(count_, count_ - 1);
    return packet;
}

std::uint32_t PacketQueue::Count() const { return shared::Load(count_); }

std::uint64_t PacketQueue::QueuedBytes() const {
    std::uint64_t bytes = 0;
    // Walks the ring itself, so unlike Count it must not run beside an append or a take.
    for (std::uint32_t i = 0; i < count_; ++i) {
        bytes += ring_[(front_ + i) % ring_.size()]->size;
    }
    return bytes;
}

void PacketQueue::RemoveAll() {
    while (PacketBuffer* packet = TakeFront()) {
        FreePacket(packet);
    }
}

PacketBuffer* PacketQueue::TakeSpare() {
    if (spares_.empty()) {
        return nullptr;
    }
    PacketBuffer* packet = spares_.back();
    spares_.pop_back();
    return packet;
}

void PacketQueue::KeepSpare(PacketBuffer* packet) {
    if (spares_.size() < spare_limit_) {
        spares_.push_back(packet);
    } else {
        FreePacket(packet);
    }
}

void PacketQueue::FreeSpares() {
    for (PacketBuffer* packet : spares_) {
        FreePacket(packet);
    }
    // Drops the freed pointers but keeps the reserved room for later spares.
    spares_.clear();
}

namespace feed {
void DiscardQueuedPackets() {
    // Spares stay for reuse; both queues must exist.
    g_video_queue->RemoveAll();
    g_audio_queue->RemoveAll();
}
}  // namespace feed
