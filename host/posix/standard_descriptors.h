// Descriptors 0, 1 and 2 open before anything else opens one.
//
// A program started with one of them closed would hand that number to the
// next file it opens: the X connection taking descriptor 2 would then
// receive every line meant for stderr, and die of it. Each closed one is
// opened on /dev/null (or, without /dev/null, on a descriptor nothing can
// be written to), so that later opens never land there.
#pragma once

void OpenStandardDescriptors();
