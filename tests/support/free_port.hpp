#pragma once
// A loopback port that nothing listens on: bound by the kernel's choice, then released.
namespace vesk_test {

int unused_loopback_port();

}  // namespace vesk_test
