#!/usr/bin/env bash
# Makes, one at a time, each careless edit of the table below to a scratch
# copy of the sources, builds it and runs the whole test suite (the fault
# injector among it): a mutation the suite lets pass is a promise the tests
# do not hold.  Prints one row per mutation, CAUGHT by the first failing
# tests or NOT CAUGHT; exit status 1 when any is not caught, 2 when a
# mutation no longer applies or a copy does not build.  Run on request:
#   scripts/mutations.sh            every mutation
#   scripts/mutations.sh NAME...    only these
#   scripts/mutations.sh --list     the names
# The copy is of the files git knows in this tree (changes not yet
# committed included); this tree itself is only read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# ---------------------------------------------------------------- the mutations

# Replaces the one place where OLD stands in FILE (relative to the copy) by
# NEW; fails when OLD stands there not exactly once, so that a mutation whose
# code has moved on is found at once rather than passing as not caught.
substitute() {
  local file=$1 old=$2 new=$3 mutation=${FUNCNAME[1]#mutation_}
  if [[ ! -e "$originals/$file" ]]; then
    mkdir -p "$(dirname "$originals/$file")"
    cp -p "$copy/$file" "$originals/$file"
  fi
  python3 - "$copy/$file" "$old" "$new" <<'EOF' || { echo "The mutation ${mutation//_/-} no longer applies" >&2; exit 2; }
import sys
path, old, new = sys.argv[1:]
with open(path, encoding="utf-8") as source:
    text = source.read()
count = text.count(old)
if count != 1:
    sys.exit(f"{path}: the text to replace stands there {count} times, not once:\n{old}")
with open(path, "w", encoding="utf-8") as source:
    source.write(text.replace(old, new))
EOF
}

files=cli/src/files.cpp
posix=cli/src/platform_posix.cpp

mutation_no_image_fsync() {
  substitute $files 'return platform::flush_to_disk(image_.file());' 'return std::fflush(image_.file()) == 0;'
}
# write_and_close writes every temporary file (and the streams).
mutation_no_temporary_fsync() {
  substitute $files 'const bool written = write_all(file, data);' \
    'const bool written = (data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size()) &&
                          std::fflush(file) == 0;'
}
mutation_no_directory_fsync() {
  substitute $posix 'bool flush_directory(const Place& place) { return ::fsync(place.descriptor) == 0; }' \
    'bool flush_directory(const Place&) { return true; }'
}
mutation_directory_fsync_result_ignored() {
  substitute $posix 'bool flush_directory(const Place& place) { return ::fsync(place.descriptor) == 0; }' \
    'bool flush_directory(const Place& place) { ::fsync(place.descriptor); return true; }'
}
# The image's old bytes written back, not flushed to the disk.
mutation_no_undo_fsync() {
  substitute $files 'write_all(image_.file(), std::span<const std::uint8_t>(saved_).first(written_)) &&' \
    '(written_ == 0 || std::fwrite(saved_.data(), 1, written_, image_.file()) == written_) &&
           std::fflush(image_.file()) == 0 &&'
}
mutation_fsync_result_ignored() {
  substitute $posix 'return ::fsync(::fileno(file)) == 0 || errno == EINVAL;' '::fsync(::fileno(file));
    return true;'
}
mutation_close_result_ignored() {
  substitute $files 'return std::fclose(file) == 0 && written;' 'std::fclose(file);
    return written;'
}
# The image's own close, at the end of the commit.
mutation_image_close_result_ignored() {
  substitute $files '    if (std::fclose(file_.release()) == 0) return true;' '    std::fclose(file_.release());
    return true;'
}
mutation_signals_released_before_undo() {
  substitute $files '    if (failure != nullptr) {
        while (applied-- > 0) undo(steps_[applied], messages);
    }
    platform::release_signals();' '    platform::release_signals();
    if (failure != nullptr) {
        while (applied-- > 0) undo(steps_[applied], messages);
    }'
}
mutation_owner_not_kept() {
  substitute $posix '    take_owner(file, old.status);
    struct stat now;' '    struct stat now;'
}
mutation_setid_bits_lost() {
  substitute $posix 'mode_t mode = old.st_mode & 07777;' 'mode_t mode = old.st_mode & 0777;'
}
# Still named, so that the build sees no unused function.
mutation_attributes_not_copied() {
  substitute $posix '!take_attributes(file, old.descriptor)' '(false && !take_attributes(file, old.descriptor))'
}
mutation_no_chmod_tolerance_removed() {
  substitute $posix 'return ::fchmod(file, mode) == 0 || not_supported(errno);' 'return ::fchmod(file, mode) == 0;'
}
mutation_temporary_truncated() {
  substitute $posix 'O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC' 'O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC'
}
mutation_no_retry_on_taken_name() {
  substitute $posix 'if (errno == EEXIST) continue;' 'if (errno == EEXIST) return nullptr;'
}
mutation_no_append_only_check() {
  substitute $posix \
    'return ::ioctl(directory, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;' \
    'return false && ::ioctl(directory, FS_IOC_GETFLAGS, &flags) == 0;'
}
mutation_same_file_ignores_device() {
  substitute $posix 'return a.st_dev == b.st_dev && a.st_ino == b.st_ino;' 'return a.st_ino == b.st_ino;'
}
# No second name for the old file: its bytes are kept, and an undo writes
# them into the file at the name, truncated in place.
mutation_restore_by_truncation() {
  substitute $files 'if (platform::link_old_file(*place_, place_->backup)) return true;' ''
  substitute $files 'if (place_->backup.empty() && !write_old_bytes()) return false;' \
    'if (place_->backup.empty()) return write_and_close(platform::open_file(name_, "wb"), old_content_);'
}
mutation_no_image_name_check() {
  substitute $files 'return platform::place_is_current(*place_) &&
           platform::entry_match(*place_, place_->entry, place_->opened) == platform::EntryMatch::same;' \
    'return true;'
}
mutation_no_output_directory_check() {
  substitute $files 'return is_stream(step) || platform::place_is_current(*step.file->place_);' \
    'return is_stream(step) || true;'
}
# The exclusive lock a patch takes (the shared one of the run stays).
mutation_no_image_lock() {
  substitute $files '    platform::lock_file(image_.file(), /*exclusive=*/true);
' ''
}
# A rename or a link the file system made and reported as failed.
mutation_failed_rename_believed() {
  substitute $files \
    'if (platform::entry_match(*place_, place_->entry, place_->written) != platform::EntryMatch::same) return false;' \
    'return false;'
}
mutation_failed_link_believed() {
  substitute $posix 'if (!taken && linked_all_the_same(place, backup)) return true;' \
    'if (!taken && false && linked_all_the_same(place, backup)) return true;'
}
mutation_second_name_in_sticky_directory() {
  substitute $posix 'if (!second_name_removable(place)) return false;' \
    'if (false && !second_name_removable(place)) return false;'
}
mutation_undo_without_identity_check() {
  substitute $files 'const bool ours = at_name == platform::EntryMatch::same;' 'const bool ours = true;'
}
# Controls: the format tests must catch these.
mutation_last_cache_token_not_rewritten() {
  substitute lib/src/encoder.cpp '        writer.reveal_hidden_cache_token(cache_value);
' ''
}
mutation_verify_accepts_short_decode() {
  substitute lib/src/verify.cpp 'decoded.count == deltas.size();' 'decoded.count <= deltas.size();'
}

all=(
  no-image-fsync no-temporary-fsync no-directory-fsync directory-fsync-result-ignored no-undo-fsync
  fsync-result-ignored close-result-ignored image-close-result-ignored signals-released-before-undo
  owner-not-kept setid-bits-lost attributes-not-copied no-chmod-tolerance-removed
  temporary-truncated no-retry-on-taken-name no-append-only-check same-file-ignores-device
  restore-by-truncation no-image-name-check no-output-directory-check no-image-lock
  failed-rename-believed failed-link-believed second-name-in-sticky-directory
  undo-without-identity-check last-cache-token-not-rewritten verify-accepts-short-decode
)

if [[ "${1:-}" == "--list" ]]; then
  printf '%s\n' "${all[@]}"
  exit 0
fi
selected=("$@")
[[ ${#selected[@]} -gt 0 ]] || selected=("${all[@]}")
for name in "${selected[@]}"; do
  if ! declare -F "mutation_${name//-/_}" >/dev/null; then
    echo "No mutation named $name (scripts/mutations.sh --list)" >&2
    exit 2
  fi
done

# ---------------------------------------------------------------- the copy

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mutations.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/source
originals=$scratch/originals
build=$copy/build/dev
mkdir -p "$copy" "$originals"

# Puts back every file the last mutation changed, newer than its build, so
# that the next build compiles it again.
restore() {
  local saved
  while IFS= read -r -d '' saved; do
    cp "$saved" "$copy/${saved#"$originals"/}"
    touch "$copy/${saved#"$originals"/}"
  done < <(find "$originals" -type f -print0)
  rm -rf "$originals"
  mkdir -p "$originals"
}

(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [[ -e "$file" ]] && printf '%s\0' "$file"; done |
  tar --null -T - -cf -) | tar -xf - -C "$copy"

# Every mutation must apply before the long part starts.
for name in "${selected[@]}"; do
  "mutation_${name//-/_}"
  restore
done

log=$scratch/log
echo "Building the unchanged copy in $build ..."
if ! (cd "$copy" && cmake --preset dev >"$log" 2>&1 && cmake --build "$build" -j "$jobs" >>"$log" 2>&1); then
  tail -n 40 "$log" >&2
  echo "The unchanged copy does not build" >&2
  exit 2
fi
# The suite must pass before a failure can tell anything.
if ! ctest --test-dir "$build" -j "$jobs" --timeout 300 >"$log" 2>&1; then
  sed -n '/tests FAILED/,$p' "$log" >&2
  echo "The suite fails on the unchanged copy" >&2
  exit 2
fi

# ---------------------------------------------------------------- each mutation

# The names of the first few failing tests of a ctest log (awk reads it to
# its end: a pipe cut short would fail the script).
failed_tests() {
  awk '/The following tests FAILED:/ { listed = 1; next }
       listed && $2 == "-" && shown < 4 { printf "%s%s", (shown++ ? " " : ""), $3 }
       END { print "" }' "$1"
}

rows=()
survivors=0
broken=0
for name in "${selected[@]}"; do
  started=$SECONDS
  "mutation_${name//-/_}"
  if ! cmake --build "$build" -j "$jobs" >"$log" 2>&1; then
    row="DOES NOT BUILD"
    broken=1
    grep -m 3 'error' "$log" >&2 || true
  elif ctest --test-dir "$build" -j "$jobs" --timeout 300 >"$log" 2>&1; then
    row="NOT CAUGHT"
    survivors=1
  else
    row="CAUGHT by $(failed_tests "$log")"
  fi
  restore
  rows+=("$(printf '%-32s %s' "$name" "$row")")
  printf '%-32s %s  (%ss)\n' "$name" "$row" "$((SECONDS - started))"
done

echo
printf '%s\n' "${rows[@]}"
[[ $broken -eq 0 ]] || exit 2
[[ $survivors -eq 0 ]] || exit 1
