/*
 * Builds QZV0052DSP behind the abstract base, so callers of the factory need not include the
 * concrete engine.
 */
#include "engine/ProductEngine.h"

#include "engine/QZV0052DSP.h"

std::shared_ptr<QZVAbstractDSP> makeProductEngine(const QZVAbstractDSP::HostConfig& hostConfig,
                                                  uint32_t oversampling)
{
    return std::make_shared<QZV0052DSP>(hostConfig, oversampling);
}

QZVPublicDSP::EngineFactory makeProductEngineFactory()
{
    // Captures no state; each call builds a separate engine.
    return &makeProductEngine;
}
