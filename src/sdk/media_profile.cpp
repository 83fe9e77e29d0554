/*
 * The media profile, the audience and the commit of the job.
 */
#include "../../include/vantropeu.h"
#include "producer_sdk.h"

int CVantrope::SetupMediaProfile() { return producer::kFail; }
int CVantrope::SetupAudiences() { return producer::kFail; }
int CVantrope::SetupJob() { return producer::kFail; }
