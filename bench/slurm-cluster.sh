# shellcheck shell=bash
# Sourced by bench/run-slurm-bench.sh: a one-node Slurm cluster of this machine in a folder of its
# own (munged with its own key, slurmctld and slurmd in the foreground, no cgroups, no accounting),
# as the test slurm_tests starts one. slurm_start FOLDER sets SLURM_CONF and SLURM_PIDS;
# slurm_stop stops those processes by their ids.

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])'; }

slurm_start() {
  local dir=$1 host cpus
  host=$(hostname -s)
  cpus=$(nproc)
  mkdir -p "$dir/state" "$dir/spool"
  chmod 711 "$dir"
  head -c 1024 /dev/urandom >"$dir/munge.key"
  chmod 400 "$dir/munge.key"
  cat >"$dir/slurm.conf" <<CONF
ClusterName=marvobench
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge.sock
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
SchedulerParameters=sched_interval=1
NodeName=$host CPUs=$cpus RealMemory=1000 State=UNKNOWN
PartitionName=bench Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$dir/slurm.conf
  SLURM_PIDS=()
  munged --foreground --force --key-file="$dir/munge.key" --socket="$dir/munge.sock" --pid-file="$dir/munged.pid" \
    --log-file="$dir/munged.log" --seed-file="$dir/munged.seed" >"$dir/munged.out" 2>&1 &
  SLURM_PIDS+=($!)
  for _ in $(seq 60); do munge -n -S "$dir/munge.sock" >/dev/null 2>&1 && break; sleep 0.25; done
  slurmctld -D -f "$SLURM_CONF" >"$dir/slurmctld.out" 2>&1 &
  SLURM_PIDS+=($!)
  for _ in $(seq 120); do scontrol ping 2>/dev/null | grep -q UP && break; sleep 0.25; done
  slurmd -D -f "$SLURM_CONF" >"$dir/slurmd.out" 2>&1 &
  SLURM_PIDS+=($!)
  for _ in $(seq 240); do [[ $(sinfo -h -o %T 2>/dev/null) == idle* ]] && return 0; sleep 0.25; done
  echo "the one-node Slurm cluster did not start; see $dir" >&2
  slurm_stop
  return 1
}

slurm_stop() {
  local i
  for ((i = ${#SLURM_PIDS[@]} - 1; i >= 0; i--)); do
    kill "${SLURM_PIDS[i]}" 2>/dev/null || true
    wait "${SLURM_PIDS[i]}" 2>/dev/null || true
  done
  SLURM_PIDS=()
}
