#include "cli/similar_dupes.h"

#include "cli/picture_helper.h"

namespace tandrel::cli {

// The helper parses the arguments again; they were valid here, so they are there.
int run_similar_dupes(const SimilarDupesRun& run) { return run_in_picture_helper("dupes", run.args); }

}  // namespace tandrel::cli
