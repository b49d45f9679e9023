#pragma once

// The whole product definition: parameter records and tables, value curves and snapping, the
// control grid, quantisation note values, product constants and layout tables.

#include "productdef/WYCheckedLookup.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYDSPParameterSpec.h"
#include "productdef/WYLayoutSpecs.h"
#include "productdef/WYParameterSpec.h"
#include "productdef/WYProductConstants.h"
#include "productdef/WYQuantizeNoteValues.h"
#include "productdef/WYStepRule.h"
#include "productdef/WYValueCurves.h"
#include "productdef/generated/WYDSPParameterTables.h"
