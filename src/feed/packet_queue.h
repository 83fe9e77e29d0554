/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * PacketBuffer and the two process-wide first-in, first-out packet queues.
 * Appends and takes are made under the encoder's queue lock; the packet count
 * is read by other threads without it. Each queue keeps the storage of the
 * packets its writer has sent as spares for the next pushes, as many as its
 * limit lets be in use at once, so that a steady encode allocates nothing per
 * packet.
 */
#ifndef VANTROPEU_FEED_PACKET_QUEUE_H
#define VANTROPEU_FEED_PACKET_QUEUE_H

#include <cstdint>
#include <vector>

struct PacketBuffer {
    unsigned char* data;
    std::uint32_t size;      // bytes of the packet
    std::uint32_t capacity;  // bytes allocated at data
    // A picture's width and height as the host pushed it (0 for audio).
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A packet holding a copy of `size` bytes, in the storage of `reused` when
// one is given (grown if it is too small), else in a new one.
PacketBuffer* CopyIntoPacket(PacketBuffer* reused, const unsigned char* bytes, std::uint32_t size);
inline PacketBuffer* CreatePacket(const unsigned char* bytes, std::uint32_t size) {
    return CopyIntoPacket(nullptr, bytes, size);
}
// One plane of a picture: `rows` rows of `row_bytes` bytes, `stride` bytes apart.
struct PlaneRows {
    const unsigned char* bytes;
    std::uint32_t stride;
    std::uint32_t row_bytes;
    std::uint32_t rows;
};
// A packet holding the planes' rows back to back, unpadded, in their order,
// in the storage of `reused` as CopyIntoPacket does. The caller made sure
// that the total fits in 32 bits.
PacketBuffer* CopyPlanesIntoPacket(PacketBuffer* reused, const PlaneRows* planes, int count);
// Frees the bytes, then the record.
void FreePacket(PacketBuffer* packet);

class PacketQueue {
public:
    explicit PacketQueue(std::uint32_t spare_limit);
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;
    ~PacketQueue();  // frees the packets still queued and the spares

    void Append(PacketBuffer* packet);
    // Takes the front packet; null when empty.
    PacketBuffer* TakeFront();
    // The count as one whole value, readable without the lock.
    std::uint32_t Count() const;
    // Bytes of the queued packets.
    std::uint64_t QueuedBytes() const;
    // Frees every queued packet.
    void RemoveAll();

    // A spare packet to copy the next push into; null when none is kept.
    PacketBuffer* TakeSpare();
    // Keeps a sent packet's storage for reuse; beyond the limit it is freed.
    void KeepSpare(PacketBuffer* packet);
    void FreeSpares();

private:
    // A ring that grows only when more packets are queued than ever before.
    std::vector<PacketBuffer*> ring_;
    std::uint32_t front_ = 0;
    std::uint32_t count_ = 0;
    std::vector<PacketBuffer*> spares_;
    std::uint32_t spare_limit_;
};

extern PacketQueue* g_audio_queue;
extern PacketQueue* g_video_queue;

#endif
