/*
 * PacketBuffer and the two process-wide first-in, first-out packet queues.
 * Appends and takes are made under the encoder's queue lock; the packet count
 * is read by other threads without it.
 */
#ifndef VANTROPEU_FEED_PACKET_QUEUE_H
#define VANTROPEU_FEED_PACKET_QUEUE_H

#include <cstdint>
#include <deque>

struct PacketBuffer {
    unsigned char* data;
    std::uint32_t size;
};

// Copies `size` bytes into a new packet.
PacketBuffer* CreatePacket(const unsigned char* bytes, std::uint32_t size);
// Frees the bytes, then the record.
void FreePacket(PacketBuffer* packet);

class PacketQueue {
public:
    PacketQueue() = default;
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;
    ~PacketQueue();  // frees the packets still queued

    void Append(PacketBuffer* packet);
    // Takes the front packet; null when empty.
    PacketBuffer* TakeFront();
    // The count as one whole value, readable without the lock.
    std::uint32_t Count() const;
    // Frees every queued packet.
    void RemoveAll();

private:
    std::deque<PacketBuffer*> packets_;
    std::uint32_t count_ = 0;
};

struct VtLock;

// The two sides of a stream's end, each under the queue's lock so that no
// push can slip in between: a push appends only while its stream has not
// been flushed; a writer ends the stream only once it has been flushed and
// its queue is empty.
bool AppendUnlessFlushed(PacketQueue* queue, VtLock* lock, const int& flushed, PacketBuffer* packet);
bool DrainedAfterFlush(PacketQueue* queue, VtLock* lock, const int& flushed);

extern PacketQueue* g_audio_queue;
extern PacketQueue* g_video_queue;

#endif
