/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "realmedia_codecs.h"

namespace encsession::realmedia {

// Finds codec rows in one ordered table, by name, by the audience served or for a stream. Each
// search walks from the front and takes the first match, so the order here is the preference: RV20
// comes before RV40 for video. A search that finds nothing gives null, except the one for a
// stream, which falls back to a fixed row and so can return a reference.
const std::vector<const CodecRow*>& CodecTable() {
    static const std::vector<const CodecRow*> table = {&kRv20Codec, &kRv40Codec, &kAc3Codec};
    return table;
}

const CodecRow* CodecNamed(std::string_view name) {
    for (const CodecRow* row : CodecTable()) {
        if (name == row->name) {
            return row;
        }
    }
    return nullptr;
}

const CodecRow* CodecFor(const audience_catalog::AudienceDefinition& audience, bool video) {
    for (const CodecRow* row : CodecTable()) {
        if (row->video == video && row->serves(audience)) {
            return row;
        }
    }
    return nullptr;
}

const CodecRow& CodecOf(const StreamProperties& stream) {
    if (stream.codec != nullptr) {
        return *stream.codec;
    }
    for (const CodecRow* row : CodecTable()) {
        if (row->video == stream.video) {
            return *row;
        }
    }
    return stream.video ? kRv20Codec : kAc3Codec;
}

}  // namespace encsession::realmedia
