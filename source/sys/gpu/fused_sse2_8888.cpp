// The fused span loops on SSE2 lanes for XRGB8888 colour buffers (see fused_unit.inc).
#define GPU_FUSED_WIDTH 1
#define GPU_FUSED_FORMAT XRGB8888
#define GPU_FUSED_FORMAT_IS_565 0
#include "sys/gpu/fused_unit.inc"
