// A readable text of a loaded model: version, section mask, node tree with elements, levels,
// textures, body descriptor and bounds. Used by the dump tool and the golden-text tests; the
// text is stable (fixed number formats) so it can be compared byte for byte.
#pragma once

#include <string>

class CModel;

std::string Dump_Model(const CModel& model);
