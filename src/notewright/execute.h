#pragma once
// The writer side of a run: a plan carried out through one Writer (live, or
// the dry run that prints each write). A write's outcome is logged where it
// is made; the plan's Notes are said where they stand.

#include "base/error.h"
#include "notewright/plan.h"
#include "notewright/review_posting.h"
#include "notewright/writes.h"

namespace nw::notewright {

// Carries out `plan` in order through `w`: says each Note, makes each write
// and logs its outcome ("resolved review comment ...", "updated issue
// comment ...", "Created ..." on success in a live run; the failure at error
// level, a refused review comment at warning level). Review comments go on
// `commit` (made again on its head when GitHub refuses it); `readBack` tells
// what the threads hold after a review without a clear answer. Returns the
// error that ends the run: GitHub's secondary rate limit on any write, or a
// failed table comment update; the rest of the plan is then not carried out.
[[nodiscard]] Status executePlan(const Plan& plan, Writer& w, TargetCommit& commit, const ThreadReadBack& readBack);

}  // namespace nw::notewright
