#pragma once
// The API document's definitions of the report answers (service/report_types.h).

namespace norvale::dto {

// Adds the records of the report routes to the API document.
void addReportDefinitions();

}  // namespace norvale::dto
