// A draw layout whose slot list the compiler reads but DrawLayout.cmake cannot (a comment in it).
#define VEL_DRAW_SLOTS(SLOT) SLOT(Kind) /* the matrix */ SLOT(A) SLOT(B)
#define VEL_DRAW_ALIASES(ALIAS) ALIAS(CacheFlag, A)
#define VEL_DRAW_CACHED_WINDOW 1
#define VEL_DRAW_KINDS(KIND) KIND(Picture)
#define VEL_DRAW_SHAPES(SHAPE) SHAPE(Rect)
