#pragma once
// The search request: the snapshot of the search form that a search worker sees. Taken on the
// main thread when a search starts; widget-free.

#include "search/form_state.h"
#include "search/search_job.h"

namespace tandrel {

class RefineTarget;

// Texts are trimmed; empty folders are dropped, empty keywords and exclusions kept; a size text
// that is not a number gives no bound. The refine list is a copy of `refine_target`'s target
// files, taken only when refine is on and a target exists.
SearchJobRequest make_search_request(const FormState& form, const RefineTarget* refine_target);

}  // namespace tandrel
