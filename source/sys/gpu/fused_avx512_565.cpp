// The fused span loops on AVX-512 lanes for RGB565 colour buffers (see fused_unit.inc).
#define GPU_FUSED_WIDTH 3
#define GPU_FUSED_FORMAT RGB565
#define GPU_FUSED_FORMAT_IS_565 1
#include "sys/gpu/fused_unit.inc"
