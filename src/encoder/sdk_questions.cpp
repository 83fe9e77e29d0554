/*
 * What a host asks of the producer SDK outside an encode: its audiences and
 * the size it codes a picture at.
 */
#include "../../include/vantropeu.h"

// Not answered yet: the SDK is not asked.
int CVantrope::GetAudienceCount() { return 0; }

int CVantrope::GetAudienceInfo(int, VtAudienceInfo*) { return 0; }

int CVantrope::GetCodedVideoSize(const VtChar*, int, int, int*, int*) { return 0; }
