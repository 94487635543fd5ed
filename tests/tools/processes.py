"""Ending a program under test the way a caller does: SIGTERM, a grace
period for its final report, then SIGKILL."""
import signal
import subprocess


def stop(proc, grace):
    """Sends SIGTERM unless `proc` has ended and waits up to `grace` seconds
    for its exit; kills it after that. Returns False when it had to be killed."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=grace)
        return True
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return False


def output_within(proc, limit):
    """The rest of `proc`'s standard output once it has exited, or None when
    it is still running after `limit` seconds (it is killed then)."""
    try:
        output, _ = proc.communicate(timeout=limit)
        return output
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        return None
