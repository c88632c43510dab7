#pragma once

// The contract between the engine and a frame-hook plug-in (a shared object named by the "vhook"
// option). A plug-in exports, with C linkage:
//   int  Configure(void **context, int argc, char *argv[], int argvHigh);   optional
//   void Process(void *context, THookPicture *picture, int pixFmt, int width, int height, int64_t pts);
//   void Release(void *context);                                             optional
// argv[0] is the plug-in's file name, the other words follow it as given in the option; argv[argc] is
// a null pointer and argvHigh = argc - 1. The words stay valid while the plug-in is in use.
// Configure returns 0 on success. Process receives each hooked picture (four plane pointers and four
// line sizes, in the decoder's pixel format) and may change it in place; pts is in microseconds.

#include <stdint.h>

extern "C" {

typedef struct THookPicture {
  uint8_t *data[4];
  int linesize[4];
} THookPicture;

typedef int (*THookConfigureProc)(void **context, int argc, char *argv[], int argvHigh);
typedef void (*THookProcessProc)(void *context, THookPicture *picture, int pixFmt, int width, int height, int64_t pts);
typedef void (*THookReleaseProc)(void *context);
}
